// libeng against the real host program in engine mode: arrays there and
// back, printed text, errors, missing variables, engines that die, two
// engines side by side, and the eigenvalue session a client runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "array_cases.h"
#include "array_compare.h"
#include "engine_probe.h"
#include "runtime/tv/nesting_limit.h"
#include "tests/support/modcall.h"

namespace {

using namespace engtest;

TEST(EngineStart, OnlyTheDefaultEngineStarts)
{
    // A start command with text in it is refused, even one that names the host program; null and
    // the empty string both mean the default engine.
    EXPECT_EQ(engOpen("tarvek.exe -r quit"), nullptr);
    OwnedEngine empty(engOpen(""));
    EXPECT_TRUE(empty);
    OwnedEngine null(engOpen(nullptr));
    EXPECT_TRUE(null);
}

// A copy of the library in a folder of its own looks for the host program
// beside itself; a folder without one, or with a file that is no program,
// gives no engine.
TEST(EngineStart, NoEngineWithoutAUsableHostProgram)
{
    wchar_t exe[MAX_PATH], temp[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring bin(exe);
    // Keeps the last backslash, so that file names can be appended directly.
    bin.resize(bin.find_last_of(L'\\') + 1);
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test programs that run at the same time out of each other's folder.
    const std::wstring dir = std::wstring(temp) + L"engstart-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((bin + L"libeng.dll").c_str(), (dir + L"libeng.dll").c_str(), FALSE));
    const std::wstring fakeHost = dir + L"tarvek.exe";
    // The order matters: the first round needs the folder without a host program, and the file
    // made in the second stays until the clean-up.
    for (bool fileThere : {false, true}) {
        if (fileThere) {
            HANDLE f = CreateFileW(fakeHost.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD n;
            WriteFile(f, "not a program", 13, &n, nullptr);
            CloseHandle(f);
        }
        // The full path makes sure that the copy is loaded and not a libeng found elsewhere, since
        // the copy's own folder is what is under test.
        HMODULE copy = LoadLibraryW((dir + L"libeng.dll").c_str());
        ASSERT_TRUE(copy);
        auto open = reinterpret_cast<decltype(&engOpen)>(reinterpret_cast<void *>(GetProcAddress(copy, "engOpen")));
        ASSERT_TRUE(open);
        EXPECT_EQ(open(nullptr), nullptr) << (fileThere ? "not a program" : "missing");
        // A loaded library cannot be deleted, so it is released before the clean-up below.
        FreeLibrary(copy);
    }
    DeleteFileW(fakeHost.c_str());
    DeleteFileW((dir + L"libeng.dll").c_str());
    RemoveDirectoryW(dir.c_str());
}

TEST(EngineStart, CallsOnNoEngineFail)
{
    char buffer[8];
    // The calls that return a status fail with a non-zero value; engGetVariable, which returns an
    // array, fails with null.
    EXPECT_NE(engEvalString(nullptr, "1"), 0);
    EXPECT_NE(engOutputBuffer(nullptr, buffer, 8), 0);
    EXPECT_NE(engPutVariable(nullptr, "x", nullptr), 0);
    EXPECT_EQ(engGetVariable(nullptr, "x"), nullptr);
    EXPECT_NE(engClose(nullptr), 0);
}

TEST(EngineArrays, EveryCaseCrossesThereAndBackBitForBit)
{
    ts::LiveGuard guard;
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    for (const auto &c : arrayCases()) {
        ts::Owned original = ts::own(c.make());
        // All cases go to the same name, so from the second on each put also replaces a value of
        // another kind.
        ASSERT_EQ(engPutVariable(e.get(), "v", original.get()), 0) << c.name;
        ts::Owned back = ts::own(engGetVariable(e.get(), "v"));
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(arrayDifference(original.get(), back.get()), "") << c.name;
    }
}

TEST(EngineArrays, FetchedArraysOutliveTheEngine)
{
    ts::LiveGuard guard;
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    ASSERT_EQ(engEvalString(e.get(), "m = [1 2; 3 4];"), 0);
    ts::Owned m = ts::own(engGetVariable(e.get(), "m"));
    // Closes the engine while the fetched array is still held; the values are read only
    // afterwards.
    e.reset();
    ASSERT_TRUE(m);
    // Storage runs down the columns, so [1 2; 3 4] reads as 1, 3, 2, 4.
    EXPECT_EQ(ts::real(m.get()), (ts::Values{1, 3, 2, 4}));
}

TEST(EngineArrays, MissingOrBadNamesGiveNothing)
{
    ts::LiveGuard guard;
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    ts::Owned one = ts::own(ts::scalar(1));
    // An empty name, a leading digit, a space, an operator, and a name with a command attached.
    for (const char *name : {"", "1abc", "a b", "x-y", "ans;clear"})
        EXPECT_NE(engPutVariable(e.get(), name, one.get()), 0) << name;
    // Here "nope" is a proper name without a variable; a fetch answers it with the same null as a
    // malformed one.
    for (const char *name : {"nope", "", "1abc", "a b"})
        EXPECT_EQ(engGetVariable(e.get(), name), nullptr) << name;
    // The name is good this time, so the refusal comes from the missing value.
    EXPECT_NE(engPutVariable(e.get(), "x", nullptr), 0);
}

// Names past the rule (keywords, past 63 characters, past the 4096 the
// wire reads) are refused before they are sent: the engine keeps its
// variables and answers the next command.
TEST(EngineArrays, NamesPastTheRuleAreRefusedAndTheEngineGoesOn)
{
    ts::LiveGuard guard;
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    ts::Owned one = ts::own(ts::scalar(1));
    ASSERT_EQ(engPutVariable(e.get(), "kept", one.get()), 0);
    // These lengths sit on both sides of the two limits: 63 is the longest name allowed, 4096 the
    // longest the wire reads. The last is 1048576 characters.
    const std::string longest(63, 'n'), tooLong(64, 'n'), wireLimit(4096, 'n'), pastWire(4097, 'n'),
        huge(1 << 20, 'n');
    for (const std::string &name : {std::string("end"), std::string("for"), tooLong, wireLimit, pastWire, huge}) {
        // Messages show the length of a name, as the name itself can be a million characters long.
        EXPECT_NE(engPutVariable(e.get(), name.c_str(), one.get()), 0) << name.size();
        EXPECT_EQ(engGetVariable(e.get(), name.c_str()), nullptr) << name.size();
    }
    EXPECT_EQ(engPutVariable(e.get(), longest.c_str(), one.get()), 0);
    ts::Owned back = ts::own(engGetVariable(e.get(), longest.c_str()));
    EXPECT_TRUE(back);
    // Going from 1 to 2 shows both that the variable survived the refusals and that the engine
    // still runs commands.
    EXPECT_EQ(engEvalString(e.get(), "kept = kept + 1;"), 0);
    ts::Owned kept = ts::own(engGetVariable(e.get(), "kept"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(tvGetScalar(kept.get()), 2);
}

// 1x1 cells nested `levels` deep around the number 7, and how deep a
// chain of them goes (-1 when it does not end in 7).
tvArray nestedCells(int levels)
{
    // Built from the inside out: 2 levels give {{7}}, 0 levels the bare number. The outermost
    // array is what the caller gets to own, and it holds the rest.
    tvArray value = tvCreateDoubleScalar(7);
    for (int k = 0; k < levels; ++k) {
        tvArray outer = tvCreateCellMatrix_730(1, 1);
        tvSetCell_730(outer, 0, value);
        value = outer;
    }
    return value;
}

int cellDepth(const tvArray_tag *a)
{
    // Follows the first element of each cell down to something that is no cell: {{7}} gives 2. A
    // null array gives -1, so a failed fetch can be passed in directly and fails the comparison.
    int depth = 0;
    for (; a && tvIsCell(a); a = tvGetCell_730(a, 0)) ++depth;
    return a && tvGetScalar(a) == 7 ? depth : -1;
}

TEST(EngineArrays, NestingCrossesUpToTheLimitAndTheEngineGoesOnBeyondIt)
{
    ts::LiveGuard guard;
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    // Exactly at the limit the value must cross in both directions and come back at the same
    // depth.
    ts::Owned deepest = ts::own(nestedCells(tv::kMaxNesting));
    ASSERT_EQ(engPutVariable(e.get(), "v", deepest.get()), 0);
    ts::Owned back = ts::own(engGetVariable(e.get(), "v"));
    EXPECT_EQ(cellDepth(back.get()), tv::kMaxNesting);

    // One level more is refused on the way in, and the variable must still hold the value from the
    // put before.
    ts::Owned tooDeep = ts::own(nestedCells(tv::kMaxNesting + 1));
    EXPECT_NE(engPutVariable(e.get(), "v", tooDeep.get()), 0);
    ts::Owned kept = ts::own(engGetVariable(e.get(), "v"));
    EXPECT_EQ(cellDepth(kept.get()), tv::kMaxNesting) << "the refused value replaced nothing";

    // The engine builds this value itself, so it never passes through a put; the limit is met when
    // the client tries to fetch it.
    const std::string build = "d = 7; for k = 1:" + std::to_string(tv::kMaxNesting + 1) + ", d = {d}; end";
    ASSERT_EQ(engEvalString(e.get(), build.c_str()), 0);
    EXPECT_EQ(engGetVariable(e.get(), "d"), nullptr);
    // The refused fetch leaves d in the workspace as a cell, and the engine can still clear it: 1
    // for the cell, 0 for the name once it is gone.
    EXPECT_EQ(evalCaptured(e.get(), "disp(iscell(d)); clear d; disp(exist('d'))"), "1\n0\n");
}

// Big enough to cross in several pieces of the shared section.
constexpr uint64_t kBigElements = 3000000;

// A double column whose elements are k * step: two such columns of one
// size differ in every element but the first.
tvArray column(uint64_t rows, double step)
{
    tvArray a = tvCreateDoubleMatrix_730(rows, 1, tvREAL);
    double *p = tvGetPr(a);
    for (uint64_t k = 0; k < rows; ++k)
        p[k] = static_cast<double>(k) * step;
    return a;
}

std::string fetchedDifference(Engine *e, const char *name, const tvArray_tag *want)
{
    // A failed fetch gives a text of its own, so it can never pass for the empty string that means
    // equal.
    ts::Owned got = ts::own(engGetVariable(e, name));
    return got ? arrayDifference(want, got.get()) : "nothing fetched";
}

// A put over a variable of the same class and shape may write into its
// storage, but only while no other variable shares that storage.
TEST(EngineBulk, APutOverASharedValueLeavesTheOtherHolderAlone)
{
    ts::LiveGuard guard;
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    // Each holds 3,000,000 doubles, 24,000,000 bytes. Their different steps make a value that
    // landed in the wrong variable show up.
    ts::Owned first = ts::own(column(kBigElements, 1)), second = ts::own(column(kBigElements, 2)),
              third = ts::own(column(kBigElements, 3));
    ASSERT_EQ(engPutVariable(e.get(), "big", first.get()), 0);
    // From here b and the cell in c hold the first value along with big, so the next put must
    // leave that storage as it is.
    ASSERT_EQ(engEvalString(e.get(), "b = big; c = {big};"), 0);
    ASSERT_EQ(engPutVariable(e.get(), "big", second.get()), 0);
    EXPECT_EQ(fetchedDifference(e.get(), "big", second.get()), "");
    EXPECT_EQ(fetchedDifference(e.get(), "b", first.get()), "");
    // A fetch goes by variable name, so the element of the cell is first given a name of its own.
    ASSERT_EQ(engEvalString(e.get(), "fromCell = c{1};"), 0);
    EXPECT_EQ(fetchedDifference(e.get(), "fromCell", first.get()), "");
    // Now big alone holds its storage, and the next put may reuse it.
    ASSERT_EQ(engPutVariable(e.get(), "big", third.get()), 0);
    EXPECT_EQ(fetchedDifference(e.get(), "big", third.get()), "");
    EXPECT_EQ(fetchedDifference(e.get(), "b", first.get()), "");
    // Indexes start at 1, so big(3) is 2 * 3 = 6 and b(3) is 2 * 1 = 2, together 8.
    EXPECT_EQ(evalCaptured(e.get(), "disp(big(3) + b(3))"), "8\n");
}

// Each value is put over a big double column of the same name: whatever
// it differs in, it must arrive whole and alone.
TEST(EngineBulk, AnyValuePutOverABigOneArrivesWhole)
{
    ts::LiveGuard guard;
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    // Each case changes something the put has to notice: class, complexity, shape, size or the way
    // across. The other shape is 1,000,000 by 3, which keeps the count at 3,000,000.
    struct Case {
        const char *name;
        std::function<tvArray()> make;
    } cases[] = {
        {"the same shape and class", [] { return column(kBigElements, 5); }},
        {"the same bytes as int64", [] { return patterned(tvINT64_CLASS, {kBigElements, 1}); }},
        {"the same shape, complex", [] { return patterned(tvDOUBLE_CLASS, {kBigElements, 1}, true); }},
        {"the same count, other shape", [] { return patterned(tvDOUBLE_CLASS, {kBigElements / 3, 3}); }},
        {"bigger", [] { return column(kBigElements + 1, 7); }},
        {"smaller, still through the section", [] { return column(20000, 9); }},
        {"small enough for the pipe", [] { return column(100, 11); }},
        {"a text", [] { return ts::str("short"); }},
        {"a cell holding a big column", [] { return ts::cells({column(kBigElements, 13)}); }},
    };
    ts::Owned big = ts::own(column(kBigElements, 1));
    for (const auto &c : cases) {
        // Puts the big column back first, so that every case meets the same old value and not what
        // the case before it left.
        ASSERT_EQ(engPutVariable(e.get(), "v", big.get()), 0) << c.name;
        ts::Owned value = ts::own(c.make());
        ASSERT_EQ(engPutVariable(e.get(), "v", value.get()), 0) << c.name;
        EXPECT_EQ(fetchedDifference(e.get(), "v", value.get()), "") << c.name;
    }
}

// The array library keeps the storage of big arrays that are destroyed
// for the next one of that size: a new array must still start from zeros.
TEST(EngineBulk, ArraysMadeAfterDestroyedFetchedOnesStartFromZeros)
{
    ts::LiveGuard guard;
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    ts::Owned big = ts::own(column(kBigElements, 1));
    ASSERT_EQ(engPutVariable(e.get(), "big", big.get()), 0);
    // Fills both parts, so that leftovers would show in the real and in the imaginary storage.
    ASSERT_EQ(engEvalString(e.get(), "big = complex(big, big);"), 0);
    // By the second round the array made in the first has been destroyed as well, so its storage
    // can be handed out again.
    for (int round = 0; round < 2; ++round) {
        // Held as a plain pointer because it has to be destroyed at a set point, just before the
        // new array is made.
        tvArray fetched = engGetVariable(e.get(), "big");
        ASSERT_TRUE(fetched && tvIsComplex(fetched));
        tvDestroyArray(fetched);
        ts::Owned fresh = ts::own(tvCreateDoubleMatrix_730(kBigElements, 1, tvCOMPLEX));
        ASSERT_TRUE(fresh);
        const double *re = tvGetPr(fresh.get()), *im = tvGetPi(fresh.get());
        // The old data is zero in its first element only, so storage reused without clearing would
        // count 1 zero and not 3,000,000.
        EXPECT_EQ(std::count(re, re + kBigElements, 0.0), static_cast<ptrdiff_t>(kBigElements));
        EXPECT_EQ(std::count(im, im + kBigElements, 0.0), static_cast<ptrdiff_t>(kBigElements));
    }
}

TEST(EngineCommands, RunInTheOrderSent)
{
    ts::LiveGuard guard;
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    // The result depends on the order: (1 + 1) * 10 is 20, while multiplying before adding would
    // give 11.
    for (const char *command : {"a = 1;", "a = a + 1;", "a = a * 10;"})
        ASSERT_EQ(engEvalString(e.get(), command), 0);
    ts::Owned a = ts::own(engGetVariable(e.get(), "a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(tvGetScalar(a.get()), 20);
}

TEST(EngineOutput, CapturedTextIsCutToTheBufferAndTerminated)
{
    ts::LiveGuard guard;
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    ts::Owned longText = ts::own(ts::str(std::string(1000, 'a')));
    ASSERT_EQ(engPutVariable(e.get(), "s", longText.get()), 0);
    // The size includes the closing zero: 256 keeps 255 characters, 4 keeps "hel", and 1 leaves
    // room for nothing but the zero. A command that prints nothing must give an empty text.
    struct Case {
        const char *command;
        int size;
        std::string want;
    } cases[] = {
        {"disp('hello')", 256, "hello\n"},
        {"x = 3;", 256, ""},
        {"disp(s)", 256, std::string(255, 'a')},
        {"disp(s)", 1, ""},
        {"disp('hello')", 4, "hel"},
        {"fprintf(2, 'to fid %d\\n', 2); fprintf(1, 'and 1')", 256, "to fid 2\nand 1"},
    };
    for (const auto &c : cases) {
        // The 16 extra bytes lie past the size the engine is told; they must still be '#' after
        // the command.
        std::vector<char> buffer(c.size + 16, '#');
        ASSERT_EQ(engOutputBuffer(e.get(), buffer.data(), c.size), 0);
        EXPECT_EQ(engEvalString(e.get(), c.command), 0) << c.command;
        EXPECT_EQ(std::string(buffer.data()), c.want) << c.command << " into " << c.size;
        EXPECT_EQ(std::string(buffer.data() + c.size, 16), std::string(16, '#')) << "written past the buffer";
    }
}

TEST(EngineOutput, DisplayedResultsAreCapturedAndCaptureStops)
{
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    const std::string shown = evalCaptured(e.get(), "y = 42");
    EXPECT_NE(shown.find("y"), std::string::npos) << shown;
    EXPECT_NE(shown.find("42"), std::string::npos) << shown;
    char buffer[64];
    // The fill has no closing zero, so the buffer is not read as a string; its first byte alone
    // tells whether anything was written.
    std::memset(buffer, 'z', sizeof buffer);
    engOutputBuffer(e.get(), buffer, sizeof buffer);
    // Capture is switched on and off again with no command in between, so the next command must
    // leave the buffer untouched.
    engOutputBuffer(e.get(), nullptr, 0);
    EXPECT_EQ(engEvalString(e.get(), "disp('not shown')"), 0);
    EXPECT_EQ(buffer[0], 'z');
}

TEST(EngineOutput, AnErrorIsCapturedAndTheEngineGoesOn)
{
    ts::LiveGuard guard;
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    ASSERT_EQ(engEvalString(e.get(), "keep = 7;"), 0);
    const std::string message = evalCaptured(e.get(), "no_such_function_here(1)");
    // The captured text has to name the unknown function, not just say that something failed.
    EXPECT_NE(message.find("Error"), std::string::npos) << message;
    EXPECT_NE(message.find("no_such_function_here"), std::string::npos) << message;
    ts::Owned keep = ts::own(engGetVariable(e.get(), "keep"));
    ASSERT_TRUE(keep);
    EXPECT_EQ(tvGetScalar(keep.get()), 7);
    EXPECT_EQ(evalCaptured(e.get(), "disp(keep + 1)"), "8\n");
}

TEST(EngineOutput, WhatModulesPrintIsCapturedToo)
{
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    const std::string shown = evalCaptured(e.get(), "recread(recmake())");
    // Some text has to arrive, and it must not be an error message, which would make the capture
    // look as if it worked.
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
}

// Out of process the module's printing is captured the same, in order
// with the engine's own.
TEST(EngineOutput, WhatModulesInAModuleHostPrintIsCapturedInOrder)
{
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    const char *commands = "disp('before'); recread(recmake()); pushvar([1 2]); disp('after')";
    // The run inside the engine's own process is the reference for the one through the module
    // host; the texts before and after show whether the order holds.
    const std::string inProcess = evalCaptured(e.get(), commands);
    ASSERT_EQ(engEvalString(e.get(), "clear all; isolate recread; isolate pushvar"), 0);
    EXPECT_EQ(evalCaptured(e.get(), commands), inProcess);
    // Makes sure that recread really runs in a module host; otherwise the equal outputs would say
    // nothing about it.
    EXPECT_NE(evalCaptured(e.get(), "which recread").find("module host, process "), std::string::npos);
    // A variable made by a module outside the process must reach the workspace too: [1 2] has
    // become 2 and 4.
    EXPECT_EQ(evalCaptured(e.get(), "disp(pushvar_output)"), "   2   4\n");
}

TEST(EngineLife, AnEngineKilledFromOutsideFailsCleanly)
{
    ts::LiveGuard guard;
    const auto before = engineChildren();
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    auto children = engineChildren();
    // Taking away the engines that were there before leaves the process id of the one just opened,
    // even if an earlier one is still running.
    std::erase_if(children, [&](DWORD p) { return std::count(before.begin(), before.end(), p) > 0; });
    ASSERT_EQ(children.size(), 1u);
    HANDLE child = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, children[0]);
    ASSERT_TRUE(child);
    ASSERT_TRUE(TerminateProcess(child, 9));
    // TerminateProcess only starts the ending, so the test waits until the process is really gone
    // before it makes the calls that must fail.
    WaitForSingleObject(child, INFINITE);
    CloseHandle(child);
    ts::Owned one = ts::own(ts::scalar(1));
    char buffer[32] = "stale";
    // The buffer is set while the engine is already dead. The failing command must still empty it,
    // so that a client does not take "stale" for output.
    engOutputBuffer(e.get(), buffer, sizeof buffer);
    EXPECT_NE(engEvalString(e.get(), "x = 1"), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_NE(engPutVariable(e.get(), "x", one.get()), 0);
    EXPECT_EQ(engGetVariable(e.get(), "x"), nullptr);
    EXPECT_NE(engEvalString(e.get(), "x = 1"), 0);
    // The handle is released first, so that the owner does not close it a second time.
    EXPECT_NE(engClose(e.release()), 0);
}

TEST(EngineLife, AnEngineThatQuitsByCommandFailsLaterCallsCleanly)
{
    ts::LiveGuard guard;
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    // What the exit command itself returns is not judged; the calls after it are.
    engEvalString(e.get(), "exit");
    EXPECT_NE(engEvalString(e.get(), "x = 1"), 0);
    EXPECT_EQ(engGetVariable(e.get(), "x"), nullptr);
}

TEST(EngineLife, CloseEndsTheProcess)
{
    const auto before = engineChildren();
    Engine *e = engOpen(nullptr);
    ASSERT_TRUE(e);
    auto children = engineChildren();
    std::erase_if(children, [&](DWORD p) { return std::count(before.begin(), before.end(), p) > 0; });
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(engClose(e), 0);
    // The process gets up to five seconds to finish ending after the close.
    EXPECT_TRUE(processEnded(children[0], 5000));
}

// A handle that engClose took back, or one engOpen never gave, is not
// followed: every call gives its failure value.
TEST(EngineLife, ClosedAndUnknownHandlesGiveTheFailureValue)
{
    ts::LiveGuard guard;
    Engine *e = engOpen(nullptr);
    ASSERT_TRUE(e);
    ASSERT_EQ(engClose(e), 0);
    // Zeroed memory of the test's own: it can be read, yet engOpen never gave it out.
    int notAnEngine[64] = {};
    ts::Owned one = ts::own(ts::scalar(1));
    char buffer[8];
    // Three kinds of bad handle: one already closed, readable memory that is no engine, and
    // address 16, where any attempt to read would crash the test.
    for (Engine *stale : {e, reinterpret_cast<Engine *>(notAnEngine), reinterpret_cast<Engine *>(uintptr_t(16))}) {
        EXPECT_NE(engEvalString(stale, "1"), 0);
        EXPECT_NE(engOutputBuffer(stale, buffer, sizeof buffer), 0);
        EXPECT_NE(engPutVariable(stale, "x", one.get()), 0);
        EXPECT_EQ(engGetVariable(stale, "x"), nullptr);
        EXPECT_NE(engClose(stale), 0);
    }
}

// The engine of a client that is killed mid-command ends too: it does not
// wait for a command that never finishes.
TEST(EngineLife, AnEngineEndsWithItsClientAlsoMidCommand)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring client(exe);
    client.resize(client.find_last_of(L'\\') + 1);
    client += L"busy_client.exe";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    // The pipe is made inheritable for the client's sake; the reading end is taken out again,
    // since it belongs to the test alone.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION child{};
    // CreateProcessW may write to its command line, so it gets a buffer of its own. The quotes
    // keep a path with spaces in one piece.
    std::wstring line = L"\"" + client + L"\"";
    ASSERT_TRUE(CreateProcessW(client.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child));
    // As long as the test held a writing end itself, the read below could wait forever on a client
    // that ends without a word.
    CloseHandle(writeEnd);
    char text[32] = {};
    DWORD got = 0;
    // Reading one byte less than the zeroed buffer holds keeps a closing zero for strtoul. Without
    // any digits the result is 0, which the next check rejects.
    ReadFile(readEnd, text, sizeof text - 1, &got, nullptr);
    CloseHandle(readEnd);
    const DWORD engine = std::strtoul(text, nullptr, 10);
    ASSERT_NE(engine, 0u) << "the client started no engine";
    // Waits a full second, to show that the engine is still running before its client is killed.
    // Without this its end would prove nothing.
    EXPECT_FALSE(processEnded(engine, 1000)) << "the engine should be busy with the endless command";
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_TRUE(processEnded(engine, 10000));
    // The check above lets the test go on when it fails, so that an engine still in its endless
    // loop is ended here and does not outlive the test.
    if (!processEnded(engine)) {
        HANDLE left = OpenProcess(PROCESS_TERMINATE, FALSE, engine);
        TerminateProcess(left, 9);
        CloseHandle(left);
    }
}

TEST(EngineLife, TwoEnginesKeepSeparateWorkspaces)
{
    ts::LiveGuard guard;
    OwnedEngine first = openEngine(), second = openEngine();
    ASSERT_TRUE(first && second);
    ts::Owned one = ts::own(ts::scalar(1)), two = ts::own(ts::scalar(2));
    ASSERT_EQ(engPutVariable(first.get(), "x", one.get()), 0);
    ASSERT_EQ(engPutVariable(second.get(), "x", two.get()), 0);
    // This variable is made in the first engine alone; the second must answer null when asked for
    // it.
    ASSERT_EQ(engEvalString(first.get(), "onlyFirst = x * 100;"), 0);
    ts::Owned x1 = ts::own(engGetVariable(first.get(), "x")), x2 = ts::own(engGetVariable(second.get(), "x"));
    ASSERT_TRUE(x1 && x2);
    EXPECT_EQ(tvGetScalar(x1.get()), 1);
    EXPECT_EQ(tvGetScalar(x2.get()), 2);
    EXPECT_EQ(engGetVariable(second.get(), "onlyFirst"), nullptr);
    // Closing one leaves the other working.
    first.reset();
    EXPECT_EQ(evalCaptured(second.get(), "disp(x)"), "2\n");
}

// What a client does: put A, compute d = eig(A*A'), capture whos into
// 256 bytes, fetch d, close the engine with no process left behind.
TEST(EngineSession, EigenvaluesAndTheVariableListing)
{
    ts::LiveGuard guard;
    const auto before = engineChildren();
    Engine *e = engOpen(nullptr);
    ASSERT_TRUE(e);
    // The values fill the columns, [1 2 3] and [4 5 6], so A*A' is 3 by 3.
    ts::Owned a = ts::own(ts::mat(3, 2, {1, 2, 3, 4, 5, 6}));
    engPutVariable(e, "A", a.get());
    engEvalString(e, "d = eig(A*A')");
    // One byte more than the engine is told about, and always zero. If the engine left out its own
    // closing zero, the text would be 256 long and fail the size check, but never run past the
    // array.
    char text[257];
    text[256] = '\0';
    std::memset(text, '#', 256);
    engOutputBuffer(e, text, 256);
    engEvalString(e, "whos");
    const std::string listing = text;
    EXPECT_LT(listing.size(), 256u);
    EXPECT_NE(listing.find('A'), std::string::npos) << listing;
    EXPECT_NE(listing.find('d'), std::string::npos) << listing;
    ts::Owned d = ts::own(engGetVariable(e, "d"));
    EXPECT_EQ(engClose(e), 0);
    // With the earlier engines taken away, nothing may remain of this one as soon as the close
    // returns.
    auto children = engineChildren();
    std::erase_if(children, [&](DWORD p) { return std::count(before.begin(), before.end(), p) > 0; });
    EXPECT_TRUE(children.empty());
    ASSERT_TRUE(d);
    ASSERT_EQ(ts::dims(d.get()), (ts::Dims{3, 1}));
    // A*A' is symmetric, so its eigenvalues are real and there is no imaginary part.
    EXPECT_EQ(tvGetPi(d.get()), nullptr);
    const double *v = tvGetPr(d.get());
    // Two columns give A*A' a rank of 2, so one of three eigenvalues is 0 up to rounding. The
    // others add up to the trace, 14 + 77 = 91, and multiply to 14 * 77 - 32 * 32 = 54.
    EXPECT_NEAR(v[0], 0, 1e-12);
    EXPECT_NEAR(v[1], 0.597327, 5e-7);
    EXPECT_NEAR(v[2], 90.4027, 5e-5);
    char shown[64];
    // %g prints six significant digits, so small differences in the last bits of the result do not
    // change the text.
    std::snprintf(shown, sizeof shown, "Eigenval 2: %g", v[1]);
    EXPECT_STREQ(shown, "Eigenval 2: 0.597327");
}

}  // namespace
