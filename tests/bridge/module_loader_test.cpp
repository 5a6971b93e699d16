// Modules called from the language: found on the path by name with this
// architecture's suffix, loaded once, called with the number of results
// the expression asks for; their printing, warnings, errors and workspace
// variables reach the session.
#include <gtest/gtest.h>
#include <windows.h>

#include "runtime/modhost/module_host.h"
#include "runtime/tv/tvhost.h"
#include "tests/support/module_session.h"

namespace {

struct ModuleCase {
    const char *commands;
    const char *printed;
};

// The modules built for both architectures.
const ModuleCase kCommonCases[] = {
    {"y = onedouble(3)", "y = 6\n"},
    {"onedouble(-0.5)", "ans = -1\n"},
    {"onedouble([1 2])", "Error: Input must be a scalar.\n"},
    {"onedouble(1, 2)", "Error: One input required.\n"},
    {"[a, b] = onedouble(1)", "Error: Too many output arguments\n"},
    {"onedouble(int8(1)), disp('not reached')", "Error: Input must be a double.\n"},
    {"onedouble(1 + 2i)", "Error: Input must be noncomplex.\n"},
    {"z = alldouble([1+1i, 2-3i])", "z =\n\n   2 + 2i   4 - 6i\n\n"},
    {"z = alldouble([1 2; 3 4]); isreal(z), real(z)", "ans = 0\nans =\n\n   2   4\n   6   8\n\n"},
    {"pushvar([1 2 3]); pushvar_output",
     "\"pushvar_output\" is created in the base workspace.\npushvar_output =\n\n   2   4   6\n\n"},
    {"y = pushvar(1)", "\"pushvar_output\" is created in the base workspace.\nError: The module 'pushvar' did not set result 1.\n"},
    {"pushvar('text')", "Error: Input must be real double.\n"},
    // Called from a function, the module still writes the base workspace.
    {"r = viafunction(), pushvar_output\nfunction r = viafunction()\npushvar([1 2]); r = exist('pushvar_output');\nend",
     "\"pushvar_output\" is created in the base workspace.\nr = 0\npushvar_output =\n\n   2   4\n\n"},
    {"s = 0; for k = 1:100, s = s + onedouble(k); end, s", "s = 10100\n"},
    {"exist('onedouble'), clear onedouble; y = onedouble(4)", "ans = 3\ny = 8\n"},
    // One call site seeing the module, then a variable of that name, then the module again.
    {"for r = 1:3, if r == 2, onedouble = 7; end, if r == 3, clear onedouble; end, y(r) = onedouble(1); end, y",
     "y =\n\n   2   7   2\n\n"},
    // The module unloaded after every call is loaded again by the next.
    {"for r = 1:3, y(r) = onedouble(r); clear onedouble; end, y", "y =\n\n   2   4   6\n\n"},
    {"exist('..\\onedouble'), exist('bin/onedouble')", "ans = 0\nans = 0\n"},
};

TEST(ModuleCalls, TheLanguageCallsModulesAndShowsWhatTheyReport)
{
    for (const ModuleCase &c : kCommonCases) {
        ModuleSession s;
        EXPECT_EQ(s.run(c.commands), c.printed) << "commands: " << c.commands;
    }
}

// The same modules of the other architecture, which only a module host can
// load: the same display, messages, printing and workspace variables.
TEST(ModuleCalls, TheSameCasesThroughTheOtherArchitecturesModuleHost)
{
    const std::string other = modhost::programFolder(modhost::otherArch());
    ASSERT_FALSE(other.empty()) << "the other architecture's build is missing";
    for (const ModuleCase &c : kCommonCases) {
        ModuleSession s(other);
        EXPECT_EQ(s.run(c.commands), c.printed) << "commands: " << c.commands;
    }
}

void expectOrdvecCases(ModuleSession &s)
{
    EXPECT_EQ(s.run("[s, k] = ordvec([3 1 2 1 3])"),
              "s =\n\n   1   1   2   3   3\n\nk =\n\n   2   4   3   5   1\n\n");
    EXPECT_EQ(s.run("ordvec()"), "Error: Usage: [sorted, index] = ordvec(vector)\n");
    EXPECT_EQ(s.run("ordvec(ones(2))"), "Error: Input should be a vector, not a matrix!\n");
}

TEST(ModuleCalls, SortWithPositionsOnTheI386Host)
{
    if (sizeof(void *) != 4) GTEST_SKIP() << "ordvec is built for i386 only";
    ModuleSession s;
    expectOrdvecCases(s);
}

// The i386-only modules in the x86-64 host, through the i386 module host.
TEST(ModuleCalls, SortWithPositionsThroughTheI386ModuleHost)
{
    if (sizeof(void *) != 8) GTEST_SKIP() << "the i386 host calls ordvec in process";
    ModuleSession s(modhost::programFolder(modhost::Arch::I386));
    expectOrdvecCases(s);
}

// A result the array library cannot make ends the call with the reason,
// not with a fault or a word about result 1; the session goes on and
// keeps nothing of the call.  Sizes a 32-bit process cannot address.
TEST(ModuleCalls, AResultTooLargeToMakeEndsTheCallWithTheReason)
{
    if (sizeof(void *) != 4) GTEST_SKIP() << "past the address space only in a 32-bit process";
    ModuleSession s;
    size_t live = tvLiveArrayCount();
    EXPECT_EQ(s.run("D = spanmat(1:2e4, 1:2e4)"), "Error: The requested size is too large.\n");
    EXPECT_EQ(tvLiveArrayCount(), live);
    EXPECT_EQ(s.run("D = spanmat([zeros(0,2e9) zeros(0,2e9)], zeros(0,1))"), "Error: The requested size is too large.\n");
    EXPECT_EQ(tvLiveArrayCount(), live);
    EXPECT_EQ(s.run("exist('D'), y = onedouble(2)"), "ans = 0\ny = 4\n");
}

TEST(ModuleCalls, NothingIsLeftBehindByCallsThatFail)
{
    ModuleSession s;
    s.run("onedouble(1); pushvar(2);");
    size_t live = tvLiveArrayCount();
    for (int k = 0; k < 20; ++k) s.run("onedouble([1 2]); pushvar('x'); y = pushvar(1); z = onedouble(k);");
    EXPECT_EQ(tvLiveArrayCount(), live);
}

// The host hands a module the same scalar argument array call after call.
// A module that writes into it, destroys it or stores it away must not
// change what the next call receives, nor leave anything behind.
TEST(ModuleCalls, ArgumentsAModuleMisusesDoNotReachTheNextCall)
{
    size_t live = tvLiveArrayCount();
    {
        ModuleSession s;
        const ModuleCase steps[] = {
            {"x = 5; y = callprobe('argback', x)", "y = 5\n"},
            {"y = callprobe('argtamper', x); x, y = callprobe('argback', x)", "x = 5\ny = 5\n"},
            {"y = callprobe('argdestroy', x), y = callprobe('argback', x)", "y = 7\ny = 5\n"},
            // The stored argument's record is soon another array's: the
            // host must not take it for the argument it kept.
            {"c = callprobe('argstore', x); c{1}, [a, b] = callprobe('stored'); y = callprobe('argback', x)",
             "ans = 5\ny = 5\n"},
            {"for k = 1:3, y = callprobe('argdestroy', k); z(k) = callprobe('argback', k); end, z",
             "z =\n\n   1   2   3\n\n"},
            {"y = onedouble(x + 1)", "y = 12\n"},
            // The same with every argument a kept scalar: the commands by number.
            {"y = callprobe(1, x), y = callprobe(2, x); x, y = callprobe(1, x)", "y = 5\nx = 5\ny = 5\n"},
            {"y = callprobe(3, x), y = callprobe(1, x)", "y = 7\ny = 5\n"},
            {"c = callprobe(4, x); c{1}, y = callprobe(1, x)", "ans = 5\ny = 5\n"},
            // A scalar made where the destroyed argument was, stored in the
            // result: it is the result's, not the argument the host kept.
            {"c = callprobe(5, x); c{1}, y = callprobe(1, x), c = callprobe(5, x); c{1}", "ans = 8\ny = 5\nans = 8\n"},
            {"for k = 1:3, y = callprobe(3, k); z(k) = callprobe(1, k); w(k) = y; end, z, w",
             "z =\n\n   1   2   3\n\nw =\n\n   7   7   7\n\n"},
        };
        for (const ModuleCase &c : steps) EXPECT_EQ(s.run(c.commands), c.printed) << "commands: " << c.commands;
    }
    EXPECT_EQ(tvLiveArrayCount(), live) << "the kept argument arrays go with the session";
}

// tvstats shows the array library's live counts, as printed text or as
// a record, so a module's leak shows as a count that grows call by call.
TEST(ModuleCalls, TvstatsShowsTheLiveCounts)
{
    lang::registerHostArrayBuiltins();
    ModuleSession s;
    s.run("onedouble(1);");
    const std::string printed = s.run("tvstats");
    EXPECT_EQ(printed, "Live host arrays: " + std::to_string(tvLiveArrayCount()) + "\nLive memory blocks: " +
                           std::to_string(tvLiveBlockCount()) + "\n");
    EXPECT_EQ(s.run("c = tvstats; disp(c.arrays == " + std::to_string(tvLiveArrayCount()) + ")"), "1\n");
    EXPECT_EQ(s.run("tvstats(1)"), "Error: tvstats: too many arguments.\n");
}

TEST(ModuleCalls, WhichNamesTheModuleFile)
{
    ModuleSession s;
    std::string shown = s.run("which onedouble");
    EXPECT_NE(shown.find(sizeof(void *) == 8 ? "onedouble.tekw64" : "onedouble.tekw32"), std::string::npos) << shown;
}

TEST(ModuleCalls, WhichNamesTheModuleHostThatServesAModule)
{
    ModuleSession s(modhost::programFolder(modhost::otherArch()));
    const std::string file = std::string("onedouble") + modhost::moduleSuffix(modhost::otherArch());
    const std::string host = std::string(" (in the ") + modhost::archName(modhost::otherArch()) + " module host";
    std::string shown = s.run("which onedouble");
    EXPECT_NE(shown.find(file + host + ")\n"), std::string::npos) << shown;
    shown = s.run("onedouble(1); which onedouble");
    EXPECT_NE(shown.find(file + host + ", process "), std::string::npos) << shown;
}

}  // namespace
