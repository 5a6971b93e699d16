// Values nested as deep as a user cares to build them: what walks them by
// recursion refuses more than the nesting limit with an error, what can go
// level by level takes any depth, and either way the session goes on with
// its variables and no host array is left behind.  The table runs on a
// thread with a quarter of the smallest stack a host thread may have, so
// that the deepest walk allowed is shown to fit with room to spare.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/tv/tvhost.h"
#include "tests/support/module_session.h"

namespace {

constexpr SIZE_T kSmallStack = 256 * 1024;

const char *const kTooDeep = "Error: Values nest too deeply (more than 1000 levels).\n";

// Each command is evaluated on its own, as lines typed one after another.
struct NestingCase {
    std::vector<std::string> commands;
    std::string printed;
};

// c, s: the number 7 inside `levels` cells or structs.
std::string cellsAround7(int levels)
{
    return "c = 7; for k = 1:" + std::to_string(levels) + ", c = {c}; end";
}

std::string structsAround7(int levels)
{
    return "s = 7; for k = 1:" + std::to_string(levels) + ", s = struct('a', s); end";
}

// Far deeper than a recursion per level could go on any stack.
constexpr int kVeryDeep = 50000;

std::vector<NestingCase> nestingCases()
{
    const std::string deepCells = cellsAround7(kVeryDeep), deepStructs = structsAround7(kVeryDeep);
    return {
        // Into a module and back: refused one level past the limit, whole at it.
        {{cellsAround7(1001), "y = onedouble(c)", "class(c)"}, std::string(kTooDeep) + "ans = 'cell'\n"},
        {{structsAround7(1001), "y = onedouble(s)", "class(s)"}, std::string(kTooDeep) + "ans = 'struct'\n"},
        {{cellsAround7(1000), "d = callprobe('argback', c); isequal(c, d)"}, "ans = 1\n"},
        {{structsAround7(1000), "d = callprobe('argback', s); isequal(s, d)"}, "ans = 1\n"},
        {{"x = nestprobe(1001)", "x = nestprobe(1000); iscell(x), exist('x')"}, std::string(kTooDeep) + "ans = 1\nans = 1\n"},
        // Display, sizes and comparison at any depth.
        {{deepCells, "c", "disp(c)", "whos c"},
         "c =\n\n  1x1 cell array\n\n    {{1x1 cell}}\n\n    {{1x1 cell}}\n  Name  Size  Bytes  Class\n  c     1x1       8  cell\n"},
        {{deepStructs, "s", "whos s"},
         "s =\n\n  struct with fields:\n\n    a: [1x1 struct]\n\n  Name  Size  Bytes  Class\n  s     1x1       8  struct\n"},
        {{"a = 7; b = 8; for k = 1:" + std::to_string(kVeryDeep) + ", a = {a}; b = {b}; end",
          "isequal(a, a), isequal(a, b)"},
         "ans = 1\nans = 0\n"},
        // Indexing and concatenation reach one level at a time.
        {{deepCells, "d = [c, {1}]; e = d{1}; isequal(e, c{1}), size(d)"}, "ans = 1\nans =\n\n   1   2\n\n"},
        // Freeing: clear, overwrite, a field assigned its own struct again
        // and again, cells that share their content at every level.
        {{deepCells, "clear c", "exist('c')"}, "ans = 0\n"},
        {{deepStructs, "s = 1"}, "s = 1\n"},
        {{"s.a = 7; for k = 1:" + std::to_string(kVeryDeep) + ", s.a = s; end", "clear s", "exist('s')"}, "ans = 0\n"},
        {{"c = 7; for k = 1:" + std::to_string(kVeryDeep) + ", c = {c, c}; end", "clear c", "exist('c')"}, "ans = 0\n"},
    };
}

struct CaseRun {
    const NestingCase *nestingCase = nullptr;
    std::string printed;
    size_t liveBefore = 0, liveAfter = 0;
};

void runCase(CaseRun &run)
{
    run.liveBefore = tvLiveArrayCount();
    {
        ModuleSession s;
        for (const std::string &command : run.nestingCase->commands) s.session.eval(command);
        run.printed = s.printed;
    }
    run.liveAfter = tvLiveArrayCount();
}

DWORD WINAPI runCaseThread(void *run)
{
    runCase(*static_cast<CaseRun *>(run));
    return 0;
}

TEST(Nesting, DeepValuesGiveAClearErrorOrWorkAndTheSessionGoesOn)
{
    for (const NestingCase &c : nestingCases()) {
        CaseRun run;
        run.nestingCase = &c;
        HANDLE thread = CreateThread(nullptr, kSmallStack, runCaseThread, &run, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                     nullptr);
        ASSERT_NE(thread, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        std::string shown = c.commands.front().substr(0, 40) + " / " + c.commands[1];
        EXPECT_EQ(run.printed, c.printed) << shown;
        EXPECT_EQ(run.liveAfter, run.liveBefore) << shown;
    }
}

}  // namespace
