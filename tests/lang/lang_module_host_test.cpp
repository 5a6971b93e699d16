// Modules out of process seen from a session: a fault, a stack overflow,
// a call past its time limit, an interrupted call and a module host killed
// from outside each end only the call, with the caller's error; the
// caller's variables stay, the next call works in a fresh module host, and
// no module host outlives its session.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>

#include "runtime/lang/bridge.h"
#include "runtime/lang/session.h"
#include "runtime/modhost/call_watch.h"
#include "runtime/modhost/module_host.h"

namespace {

std::string programFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path().string();
}

struct HostSession {
    lang::Session session;
    std::string printed;
    // Runs while the module is busy: it printed "spinning".
    std::function<void()> whileSpinning;

    explicit HostSession(const std::string &folder)
    {
        session.setOutput([this](std::string_view t) {
            printed += t;
            if (t == "spinning\n" && whileSpinning) whileSpinning();
        });
        session.setSearchPath({folder});
        session.setModuleLoader(lang::makeModuleLoader(session));
    }
    std::string run(const std::string &commands)
    {
        printed.clear();
        session.eval(commands);
        return printed;
    }
    // The module host's process id, from what `which` says of the module.
    DWORD hostProcess(const std::string &module)
    {
        std::string shown = run("which " + module);
        auto at = shown.find("process ");
        return at == std::string::npos ? 0 : std::stoul(shown.substr(at + 8));
    }
};

bool processEnded(DWORD id)
{
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!p) return true;
    const bool ended = WaitForSingleObject(p, 5000) == WAIT_OBJECT_0;
    CloseHandle(p);
    return ended;
}

void killProcess(DWORD id)
{
    if (HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
        TerminateProcess(p, 9);
        CloseHandle(p);
    }
}

struct FaultCase {
    const char *setup;     // isolates the probe, maybe with a limit
    const char *call;
    const char *printedBefore;  // what the call printed before it ended
    const char *reason;    // the error between "faultprobe " and "; its module host was restarted"
    bool killMidCall = false;
    bool interruptMidCall = false;
};

const FaultCase kFaults[] = {
    {"isolate faultprobe", "faultprobe('access')", "", "crashed: access violation at 0x"},
    {"isolate faultprobe", "faultprobe('overflow')", "", "crashed: stack overflow"},
    {"isolate('faultprobe', 0.5)", "faultprobe('spin')", "spinning\n", "ran past its time limit of 0.5 s"},
    {"isolate faultprobe", "faultprobe('spin')", "spinning\n", "crashed: its module host ended (exit status 9)", true},
    {"isolate faultprobe", "faultprobe('spin')", "spinning\n", "was interrupted", false, true},
};

void expectFaultEndsOnlyTheCall(const std::string &folder, const FaultCase &c)
{
    DWORD first = 0, second = 0;
    {
        HostSession s(folder);
        s.run(std::string("x = 5; ") + c.setup);
        EXPECT_EQ(s.run("faultprobe('usage')"),
                  "Error: Usage: faultprobe('overflow'), faultprobe('access'), faultprobe('throw') or faultprobe('spin')\n");
        first = s.hostProcess("faultprobe");
        ASSERT_NE(first, 0u);
        if (c.killMidCall) s.whileSpinning = [first] { killProcess(first); };
        if (c.interruptMidCall) s.whileSpinning = [] { modhost::interruptOutOfProcessCall(); };
        const std::string shown = s.run(c.call);
        const std::string head = std::string(c.printedBefore) + "Error: faultprobe " + c.reason;
        EXPECT_EQ(shown.substr(0, head.size()), head) << c.call;
        EXPECT_NE(shown.find("; its module host was restarted\n"), std::string::npos) << shown;
        EXPECT_TRUE(processEnded(first)) << "the module host that failed is gone";
        s.whileSpinning = nullptr;
        EXPECT_EQ(s.run("x, y = onedouble(x)"), "x = 5\ny = 10\n");
        EXPECT_EQ(s.run("faultprobe('usage')").substr(0, 13), "Error: Usage:");
        second = s.hostProcess("faultprobe");
        EXPECT_NE(second, 0u);
        EXPECT_NE(second, first) << "the next call starts a fresh module host";
    }
    EXPECT_TRUE(processEnded(second)) << "the module host ends with its session";
}

TEST(ModuleHost, FaultsEndTheCallNotTheSession)
{
    for (const FaultCase &c : kFaults) {
        SCOPED_TRACE(std::string(c.setup) + "; " + c.call);
        expectFaultEndsOnlyTheCall(programFolder(), c);
    }
}

// The same in the other architecture's module host, which serves the
// modules this one has no file for without being asked.
TEST(ModuleHost, FaultsInTheOtherArchitecturesModuleHost)
{
    const std::string other = modhost::programFolder(modhost::otherArch());
    ASSERT_FALSE(other.empty());
    for (const FaultCase &c : kFaults) {
        SCOPED_TRACE(std::string(c.setup) + "; " + c.call);
        expectFaultEndsOnlyTheCall(other, c);
    }
}

// On i386 an exception that escapes a module cannot be caught in its host;
// in a module host it ends only the call.
TEST(ModuleHost, AnExceptionEscapingAnI386ModuleEndsOnlyTheCall)
{
    HostSession s(modhost::programFolder(modhost::Arch::I386));
    EXPECT_EQ(s.run("x = 5; isolate faultprobe; faultprobe('throw')"),
              "Error: faultprobe crashed: a C++ exception escaped the module; its module host was restarted\n");
    EXPECT_EQ(s.run("x"), "x = 5\n");
}

TEST(ModuleHost, IsolationKeepsTheCallContract)
{
    HostSession s(programFolder());
    EXPECT_EQ(s.run("isolate onedouble; isolate pushvar; y = onedouble(3), onedouble([1 2])"),
              "y = 6\nError: Input must be a scalar.\n");
    EXPECT_EQ(s.run("pushvar([1 2]); pushvar_output"),
              "\"pushvar_output\" is created in the base workspace.\npushvar_output =\n\n   2   4\n\n");
    EXPECT_NE(s.run("which onedouble").find(std::string(" (in the ") + modhost::archName(modhost::ownArch()) +
                                            " module host, process "),
              std::string::npos);
    EXPECT_EQ(s.run("isolate('onedouble', -1)"),
              "Error: isolate: the time limit must be a number of seconds, 0 for none.\n");
}

// clear all unloads in the module host too: the next call loads the module afresh there.
TEST(ModuleHost, ClearUnloadsInTheModuleHost)
{
    HostSession s(programFolder());
    EXPECT_EQ(s.run("isolate onedouble; onedouble(1); clear all; y = onedouble(2)"), "y = 4\n");
    EXPECT_EQ(s.run("clear onedouble; y = onedouble(3)"), "y = 6\n");
}

}  // namespace
