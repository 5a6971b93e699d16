// Modules out of process seen from a session: a fault, a stack overflow,
// a call past its time limit, an interrupted call and a module host killed
// from outside each end only the call, with the caller's error; the
// caller's variables stay, the next call works in a fresh module host, and
// no module host outlives its session.
#include <gtest/gtest.h>
#include <windows.h>

#include <tlhelp32.h>

#include <functional>

#include "runtime/modhost/call_watch.h"
#include "runtime/modhost/module_host.h"
#include "tests/support/module_session.h"

namespace {

// The module host's process id, from what `which` says of the module.
DWORD hostProcess(ModuleSession &s, const std::string &module)
{
    std::string shown = s.run("which " + module);
    auto at = shown.find("process ");
    return at == std::string::npos ? 0 : std::stoul(shown.substr(at + 8));
}

// Runs while the probe is busy: it printed "spinning".
void whileSpinning(ModuleSession &s, std::function<void()> action)
{
    s.onPrint = [action](std::string_view t) {
        if (t == "spinning\n") action();
    };
}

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
        ModuleSession s(folder);
        s.run(std::string("x = 5; ") + c.setup);
        EXPECT_EQ(s.run("faultprobe('usage')"),
                  "Error: Usage: faultprobe('overflow'), faultprobe('access'), faultprobe('throw') or faultprobe('spin')\n");
        first = hostProcess(s, "faultprobe");
        ASSERT_NE(first, 0u);
        if (c.killMidCall) whileSpinning(s, [first] { killProcess(first); });
        if (c.interruptMidCall) whileSpinning(s, [] { modhost::interruptOutOfProcessCall(); });
        const std::string shown = s.run(c.call);
        const std::string head = std::string(c.printedBefore) + "Error: faultprobe " + c.reason;
        EXPECT_EQ(shown.substr(0, head.size()), head) << c.call;
        EXPECT_NE(shown.find("; its module host was restarted\n"), std::string::npos) << shown;
        EXPECT_TRUE(processEnded(first)) << "the module host that failed is gone";
        s.onPrint = nullptr;
        EXPECT_EQ(s.run("x, y = onedouble(x)"), "x = 5\ny = 10\n");
        EXPECT_EQ(s.run("faultprobe('usage')").substr(0, 13), "Error: Usage:");
        second = hostProcess(s, "faultprobe");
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
    ModuleSession s(modhost::programFolder(modhost::Arch::I386));
    EXPECT_EQ(s.run("x = 5; isolate faultprobe; faultprobe('throw')"),
              "Error: faultprobe crashed: a C++ exception escaped the module; its module host was restarted\n");
    EXPECT_EQ(s.run("x"), "x = 5\n");
}

TEST(ModuleHost, IsolationKeepsTheCallContract)
{
    ModuleSession s(programFolder());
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

// The host program that `parent` started; 0 when none.
DWORD childOf(DWORD parent)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD child = 0;
    for (BOOL more = Process32First(snap, &entry); more && !child; more = Process32Next(snap, &entry))
        if (entry.th32ParentProcessID == parent && _stricmp(entry.szExeFile, "tarvek.exe") == 0)
            child = entry.th32ProcessID;
    CloseHandle(snap);
    return child;
}

// A host killed while its module host spins in a call takes the module host with it.
TEST(ModuleHost, AModuleHostEndsWithItsHostAlsoMidCall)
{
    std::string command = "\"" + programFolder() + "\\tarvek.exe\" -r \"isolate faultprobe; faultprobe('spin')\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &si, &pi));
    CloseHandle(pi.hThread);
    DWORD host = 0;
    for (int k = 0; k < 200 && !host; ++k) {
        Sleep(50);
        host = childOf(pi.dwProcessId);
    }
    ASSERT_NE(host, 0u) << "no module host started";
    // The call starts as soon as the module host has loaded the probe.
    Sleep(1000);
    EXPECT_NE(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0) << "the host is still in the call";
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
    EXPECT_TRUE(processEnded(host));
    killProcess(host);  // leaves nothing spinning when the watch failed
}

// clear all unloads in the module host too: the next call loads the module afresh there.
TEST(ModuleHost, ClearUnloadsInTheModuleHost)
{
    ModuleSession s(programFolder());
    EXPECT_EQ(s.run("isolate onedouble; onedouble(1); clear all; y = onedouble(2)"), "y = 4\n");
    EXPECT_EQ(s.run("clear onedouble; y = onedouble(3)"), "y = 6\n");
}

}  // namespace
