// tarvek.exe as a user starts it: batch commands, a script file, the
// command window on standard input, and the exit status of each.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "../support/program_folder.h"

namespace {

struct Outcome {
    DWORD exitCode = 0;
    std::string output;  // stdout and stderr together, without carriage returns
};

// Quotes keep an argument with blanks, such as X = 1:5, in one piece; a quote inside it becomes \"
// so that it does not end the argument early.
std::string quoted(const std::string &arg)
{
    std::string q = "\"";
    for (char c : arg) q += c == '"' ? std::string("\\\"") : std::string(1, c);
    return q + "\"";
}

// Runs the program once and collects what it prints. The whole input is written before any output
// is read, so it has to be short: a child stuck on a full output pipe would stop reading, and both
// sides would wait.
Outcome runTarvek(const std::vector<std::string> &args, const std::string &input = "")
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE outRead, outWrite, inRead, inWrite;
    CreatePipe(&outRead, &outWrite, &sa, 0);
    CreatePipe(&inRead, &inWrite, &sa, 0);
    // The attributes above make all four ends inheritable, so the test's own two are taken out
    // again. A child holding the write end of its own input would never see that input end.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    // One handle for both streams keeps messages and results in the order they were written.
    si.hStdError = outWrite;
    std::string command = quoted((std::filesystem::path(programFolder()) / "tarvek.exe").string());
    for (const std::string &a : args) command += " " + quoted(a);
    PROCESS_INFORMATION pi{};
    Outcome o;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        // Marks a program that could not be started, distinct from the 0, 1, 3 and 4 the tests
        // look for.
        o.exitCode = 9999;
        return o;
    }
    // The child has its own copies now. If this write end stayed open, the read loop below would
    // never reach the end of the output.
    CloseHandle(outWrite);
    CloseHandle(inRead);
    DWORD written;
    if (!input.empty()) WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    // Closing gives the child its end of input; with an empty input it meets that at once.
    CloseHandle(inWrite);
    char buf[4096];
    DWORD got;
    // Draining the pipe comes before the wait, since a child with more output than the pipe holds
    // could not exit until someone reads it.
    while (ReadFile(outRead, buf, sizeof buf, &got, nullptr) && got > 0)
        for (DWORD k = 0; k < got; ++k)
            if (buf[k] != '\r') o.output += buf[k];
    // Waits at most a minute; a process still running then reports STILL_ACTIVE (259) as its exit
    // code.
    WaitForSingleObject(pi.hProcess, 60000);
    GetExitCodeProcess(pi.hProcess, &o.exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(outRead);
    return o;
}

// A null output means the exact text is not compared and the usage line is looked for instead.
struct BatchCase {
    std::vector<std::string> args;
    DWORD exitCode;
    const char *output;
};

TEST(TarvekProgram, BatchRunsPrintAndEndWithTheirStatus)
{
    // Errors end with 1, unhandled faults with 3, and exit(3) with its own argument. The disp(2)
    // after a fault or an exit is there to be missing from the output. Two commands after -r share
    // one session, so x = 1 is still known to disp(x + 1). The nesting case wraps 7 in 1001 cells,
    // one more than the limit of 1000.
    const BatchCase cases[] = {
        {{"-r", "X = 1:5"}, 0, "X =\n\n   1   2   3   4   5\n\n"},
        {{"-r", "y = onedouble(3)"}, 0, "y = 6\n"},
        {{"-r", "onedouble([1 2])"}, 1, "Error: Input must be a scalar.\n"},
        {{"-r", "x = 1;", "disp(x + 1)"}, 0, "2\n"},
        {{"-r", "disp(1); exit(3); disp(2)"}, 3, "1\n"},
        {{"-r", "c = 7; for k = 1:1001, c = {c}; end, onedouble(c)"}, 1,
         "Error: Values nest too deeply (more than 1000 levels).\n"},
        // A fault nothing handles ends the run at once, never with status 0.
        {{"-r", "disp(1); faultprobe('overflow'); disp(2)"}, 3,
         "1\ntarvek: fatal error: stack overflow (exception 0xC00000FD); the session ends.\n"},
        {{"-r", "disp(1); faultprobe('access'); disp(2)"}, 3,
         "1\ntarvek: fatal error: access violation (exception 0xC0000005); the session ends.\n"},
        // Isolated, the same faults end only the call.
        {{"--isolate", "faultprobe", "-r", "disp(1); faultprobe('overflow'); disp(2)"}, 1,
         "1\nError: faultprobe crashed: stack overflow; its module host was restarted\n"},
        {{"--isolate", "onedouble,faultprobe", "-r", "x = 2; try, faultprobe('access'); catch, end, y = onedouble(x)"}, 0,
         "y = 4\n"},
        {{"--isolate"}, 1, nullptr},
        {{"--isolate", "a,,b", "-r", "1"}, 1, nullptr},
        // A module built for i386 only runs in either host.
        {{"-r", "[s, k] = ordvec([3 1 2])"}, 0, "s =\n\n   1   2   3\n\nk =\n\n   2   3   1\n\n"},
        {{"-r", "x = [1 2"}, 1, "Error: Parse error at line 1: unbalanced brackets: '[' is not closed.\n"},
        {{"-r"}, 1, nullptr},
        {{"-x"}, 1, nullptr},
    };
    for (const BatchCase &c : cases) {
        Outcome o = runTarvek(c.args);
        // The second argument usually tells the cases apart better than the leading switch; a case
        // with a single argument shows that one.
        std::string shown = c.args.size() > 1 ? c.args[1] : c.args[0];
        EXPECT_EQ(o.exitCode, c.exitCode) << shown << "\n" << o.output;
        if (c.output) EXPECT_EQ(o.output, c.output) << shown;
        else EXPECT_NE(o.output.find("usage: tarvek"), std::string::npos) << shown;
    }
}

// x86-64 catches an exception that escapes a module and the call fails;
// i386 cannot (each module has a C++ runtime of its own) and ends the
// session, naming the module last.
TEST(TarvekProgram, AnExceptionEscapingAModuleIsReportedWithTheModulesName)
{
    Outcome o = runTarvek({"-r", "disp(1); faultprobe('throw'); disp(2)"});
    // The test takes its own pointer size as the architecture of the program it starts.
    if (sizeof(void *) == 8) {
        EXPECT_EQ(o.exitCode, 1u);
        EXPECT_EQ(o.output, "1\nError: the module ended with an unexpected exception\n");
        return;
    }
    EXPECT_EQ(o.exitCode, 3u);
    const std::string lastWords = "tarvek: fatal error: the module faultprobe let a C++ exception escape; the session "
                                  "ends (start tarvek with --isolate faultprobe to run it out of process).\n";
    // Must stop the test here: with a shorter output the subtraction below would wrap around and
    // substr would throw.
    ASSERT_GE(o.output.size(), lastWords.size()) << o.output;
    // Only the tail is compared, because the output of disp(1) and possibly more comes before the
    // last words.
    EXPECT_EQ(o.output.substr(o.output.size() - lastWords.size()), lastWords) << o.output;
    EXPECT_EQ(o.output.find("2\n"), std::string::npos) << o.output;
}

TEST(TarvekProgram, AScriptFileRunsAndItsErrorEndsTheRun)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    auto dir = std::filesystem::temp_directory_path() / ("tarvek_app_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    // Each stream is a temporary, closed at the end of its statement, so the script is fully
    // written before the program opens it.
    std::ofstream(dir / "good.tks") << "a = 2 + 3\nb = a * 2;\ndisp(b)\n";
    std::ofstream(dir / "bad.tks") << "disp('first')\nerror('stopped here')\ndisp('never')\n";
    Outcome good = runTarvek({(dir / "good.tks").string()});
    EXPECT_EQ(good.exitCode, 0u);
    // The first line has no semicolon and shows a = 5; the second is silent, and disp prints 10.
    EXPECT_EQ(good.output, "a = 5\n10\n");
    Outcome bad = runTarvek({(dir / "bad.tks").string()});
    EXPECT_EQ(bad.exitCode, 1u);
    EXPECT_EQ(bad.output, "first\nError in bad (line 2): stopped here\n");
    Outcome missing = runTarvek({(dir / "missing.tks").string()});
    EXPECT_EQ(missing.exitCode, 1u);
    std::filesystem::remove_all(dir);
}

// The folders of TARVEK_PATH come in their order after those of addpath
// and before the program's own, so that a user's module of a shipped
// module's name is the one found.
TEST(TarvekProgram, TarvekPathFoldersComeAfterAddpathAndBeforeTheProgramsFolder)
{
#ifdef _WIN64
    const std::string module = "onedouble.tekw64";
#else
    const std::string module = "onedouble.tekw32";
#endif
    auto root = std::filesystem::temp_directory_path() / ("tarvek_app_path_" + std::to_string(GetCurrentProcessId()));
    // The same module is copied into all three folders, so the path printed by which is what tells
    // them apart.
    for (const char *sub : {"first", "second", "added"}) {
        std::filesystem::create_directories(root / sub);
        std::filesystem::copy_file(std::filesystem::path(programFolder()) / module, root / sub / module, std::filesystem::copy_options::overwrite_existing);
    }
    std::string first = (root / "first").string(), second = (root / "second").string(), added = (root / "added").string();
    // The child gets this variable because runTarvek passes no environment of its own. Listing
    // second before first shows that the order of the list counts, not that of the names.
    ASSERT_TRUE(SetEnvironmentVariableA("TARVEK_PATH", (second + ";" + first).c_str()));
    Outcome viaPath = runTarvek({"-r", "which onedouble, onedouble(2)"});
    Outcome viaAddpath = runTarvek({"-r", "addpath('" + added + "'); which onedouble"});
    // Removed again so that the next run, and later tests in this process, search without it.
    ASSERT_TRUE(SetEnvironmentVariableA("TARVEK_PATH", nullptr));
    Outcome withoutPath = runTarvek({"-r", "which onedouble"});
    EXPECT_EQ(viaPath.output, (root / "second" / module).string() + "\nans = 4\n");
    EXPECT_EQ(viaAddpath.output, (root / "added" / module).string() + "\n");
    EXPECT_EQ(withoutPath.output, (std::filesystem::path(programFolder()) / module).string() + "\n");
    std::filesystem::remove_all(root);
}

TEST(TarvekProgram, ABatchRunReadsStandardInputThroughIdentifierZero)
{
    Outcome o = runTarvek({"-r", "a = fgetl(0), b = input('', 's'), c = fgets(0), feof(0)"}, "one\ntwo\n");
    EXPECT_EQ(o.exitCode, 0u);
    // fgetl and input draw on the same stream, so each takes the next line; fgets then finds
    // nothing and gives -1, and feof gives 1.
    EXPECT_EQ(o.output, "a = 'one'\nb = 'two'\nc = -1\nans = 1\n");
}

TEST(TarvekProgram, TheCommandWindowReadsLineByLineAndGoesOnAfterErrors)
{
    // The loop arrives over three lines and runs only once end is read. The line bad) fails to
    // parse, and the x after it asks whether the session kept its value.
    Outcome o = runTarvek({}, "x = 4\nfor k = 1:2\n  disp(k)\nend\nbad)\nx\nhelp\n");
    EXPECT_EQ(o.exitCode, 0u);
    EXPECT_NE(o.output.find(">> x = 4\n>> "), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("1\n2\n>> "), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("Error: Parse error"), std::string::npos) << o.output;
    // Differing first and last positions mean the text occurs twice: once from the assignment and
    // once from the x after the error.
    EXPECT_NE(o.output.find(">> x = 4\n"), o.output.rfind(">> x = 4\n")) << "x survives the error";
    EXPECT_NE(o.output.find("TARVEK host"), std::string::npos) << "help shows its page";
}

TEST(TarvekProgram, ExitEndsTheCommandWindowWithItsCode)
{
    Outcome o = runTarvek({}, "disp('a')\nexit(4)\ndisp('b')\n");
    EXPECT_EQ(o.exitCode, 4u);
    // The input still holds a command after exit(4), and its output must not appear.
    EXPECT_EQ(o.output.find("b\n"), std::string::npos) << o.output;
}

TEST(TarvekProgram, EngineModeWithoutAChannelEndsAtOnce)
{
    // Only a nonzero status is asked for, not a particular one.
    Outcome o = runTarvek({"--engine"});
    EXPECT_NE(o.exitCode, 0u);
    EXPECT_NE(runTarvek({"--module-host"}).exitCode, 0u);
}

}  // namespace
