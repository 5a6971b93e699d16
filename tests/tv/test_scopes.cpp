// Live counts, memory blocks and the call scopes that clean up after a call.
#include <gtest/gtest.h>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

// True when each of the bytes equals value, and also when bytes is 0.
bool allOf(const unsigned char *p, size_t bytes, unsigned char value = 0)
{
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != value)
            return false;
    return true;
}

TEST(LiveCounts, ArraysAndBlocks)
{
    // Both counts are compared with these starting values, not with zero, so arrays or blocks that
    // exist already do not matter.
    size_t arrays = tvLiveArrayCount();
    size_t blocks = tvLiveBlockCount();
    tvArray a = tvCreateDoubleScalar(1);
    void *p = tvCalloc(10, 8);
    void *nothing = tvCalloc(0, 8);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(nothing, nullptr) << "a request for nothing still gets a block to free";
    EXPECT_TRUE(allOf(static_cast<unsigned char *>(p), 80));
    EXPECT_EQ(tvLiveArrayCount(), arrays + 1);
    EXPECT_EQ(tvLiveBlockCount(), blocks + 2);
    // The product does not fit in size_t. Without an overflow check it would wrap round and give a
    // block smaller than the caller asked for. The refusal must not add to the block count either.
    EXPECT_EQ(tvCalloc(SIZE_MAX / 2, 4), nullptr) << "count times size overflows";
    tvDestroyArray(a);
    // Repeated calls, and the address of a local that tvCalloc never returned, must be ignored. If
    // one of them were counted, the totals below would drop under their starting values.
    tvDestroyArray(a);
    tvFree(p);
    tvFree(p);
    tvFree(nothing);
    int local = 0;
    tvFree(&local);
    EXPECT_EQ(tvLiveArrayCount(), arrays);
    EXPECT_EQ(tvLiveBlockCount(), blocks);
}

TEST(Scopes, EndReleasesWhatWasLeftButNotWhatIsKept)
{
    LiveGuard guard;
    // Made before tvScopeBegin, so the scope has no claim on it although it is not in the keep
    // list.
    Owned before = own(scalar(1));
    int scope = tvScopeBegin();
    tvArray litter = tvCreateDoubleMatrix(2, 2, tvREAL);
    tvArray kept = tvCreateString("kept");
    tvArray container = tvCreateCellMatrix_730(1, 1);
    tvArray stored = tvCreateDoubleScalar(2);
    tvSetCell_730(container, 0, stored);
    tvArray destroyedInside = tvCreateDoubleScalar(3);
    // Destroyed and freed before the scope ends, so the end must not release this array or
    // freedInside a second time.
    tvDestroyArray(destroyedInside);
    void *block = tvCalloc(4, 4);
    void *freedInside = tvCalloc(4, 4);
    tvFree(freedInside);
    // stored is left out on purpose of the check below: it survives because its container is kept.
    // The null entry must be passed over.
    tvArray keep[] = {kept, container, nullptr};
    tvScopeEnd(scope, keep, 3);

    EXPECT_FALSE(tvIsLiveArray(litter));
    EXPECT_TRUE(tvIsLiveArray(kept));
    EXPECT_TRUE(tvIsLiveArray(container));
    EXPECT_TRUE(tvIsLiveArray(stored));
    EXPECT_TRUE(tvIsLiveArray(before.get())) << "made before the scope";
    tvFree(block); // freed by the scope already: nothing happens
    tvDestroyArray(kept);
    tvDestroyArray(container);
}

TEST(Scopes, StoringTakesAnArrayOutOfItsScope)
{
    LiveGuard guard;
    Owned outside = own(tvCreateCellMatrix_730(1, 1));
    int scope = tvScopeBegin();
    // The new array is recorded in the scope until the store hands it to outside. The scope then
    // ends with nothing to keep, and the string must still be there.
    tvSetCell_730(outside.get(), 0, tvCreateString("in"));
    tvScopeEnd(scope, nullptr, 0);
    EXPECT_EQ(text(tvGetCell_730(outside.get(), 0)), "in");
}

TEST(Scopes, NestedKeptArraysPassToTheEnclosingScope)
{
    LiveGuard guard;
    int outer = tvScopeBegin();
    int inner = tvScopeBegin();
    tvArray result = tvCreateDoubleScalar(1);
    // Keeping an array saves it from this scope only. It is now the outer scope's to release,
    // which the next scope end does because it keeps nothing.
    tvScopeEnd(inner, &result, 1);
    EXPECT_TRUE(tvIsLiveArray(result));
    tvScopeEnd(outer, nullptr, 0);
    EXPECT_FALSE(tvIsLiveArray(result)) << "the outer scope did not keep it";
}

TEST(Scopes, EndingAnOuterScopeEndsTheInnerOnesLeftOpen)
{
    LiveGuard guard;
    int outer = tvScopeBegin();
    int inner = tvScopeBegin();
    tvArray deep = tvCreateDoubleScalar(1);
    // The returned pointer is dropped, so the inner scope holds a block that nobody frees by hand.
    tvCalloc(1, 1);
    // deep was made in the inner scope, yet the keep list of the outer one must cover it, since
    // both scopes end in this call.
    tvScopeEnd(outer, &deep, 1);
    EXPECT_TRUE(tvIsLiveArray(deep)) << "kept by the outer scope";
    tvScopeEnd(inner, nullptr, 0); // gone already: nothing happens
    EXPECT_TRUE(tvIsLiveArray(deep));
    tvDestroyArray(deep);
    // This id did not come from tvScopeBegin; ending it must do nothing.
    tvScopeEnd(12345678, nullptr, 0);
}

TEST(Scopes, ForgottenArraysOutliveTheirScope)
{
    LiveGuard guard;
    int scope = tvScopeBegin();
    tvArray copy = tvCreateDoubleScalar(1);
    // After this no scope will release copy, so the test has to destroy it itself.
    tvScopeForget(copy);
    tvScopeEnd(scope, nullptr, 0);
    EXPECT_TRUE(tvIsLiveArray(copy));
    tvDestroyArray(copy);
}

TEST(Scopes, ArraysDroppedOutOfOrderLeaveTheRightOnesRecorded)
{
    LiveGuard guard;
    int outer = tvScopeBegin();
    tvArray outerOwn = tvCreateDoubleScalar(0);
    int inner = tvScopeBegin();
    tvArray a = tvCreateDoubleScalar(1);
    tvArray b = tvCreateDoubleScalar(2);
    tvArray c = tvCreateDoubleScalar(3);
    tvDestroyArray(a);        // the last entry takes its place
    tvDestroyArray(outerOwn); // leaves a hole in the outer stretch
    // Recorded after both removals, so the inner scope now has b, c and d to account for. Keeping
    // only c checks that its entry is still found after a was dropped.
    tvArray d = tvCreateDoubleScalar(4);
    tvScopeEnd(inner, &c, 1);
    EXPECT_FALSE(tvIsLiveArray(b));
    EXPECT_FALSE(tvIsLiveArray(d));
    ASSERT_TRUE(tvIsLiveArray(c));
    // Releases c, and must not touch outerOwn again, which was destroyed while the inner scope was
    // open.
    tvScopeEnd(outer, nullptr, 0);
    EXPECT_FALSE(tvIsLiveArray(c)) << "a kept array passes to the enclosing scope";
}

// The end of a module call: each result is the caller's alone afterwards.
TEST(Scopes, CallEndHandsOverResults)
{
    LiveGuard guard;
    Owned argument = own(scalar(7));
    int outer = tvScopeBegin();
    // Belongs to the outer scope, yet it is handed back below as a result. It must keep its handle
    // and then outlive the outer scope too.
    tvArray fromOuter = tvCreateDoubleScalar(8);
    int scope = tvScopeBegin();
    tvArray made = tvCreateDoubleScalar(1);
    tvArray cell = tvCreateCellMatrix_730(1, 1);
    tvArray stored = tvCreateDoubleScalar(2);
    tvSetCell_730(cell, 0, stored);
    tvArray litter = tvCreateDoubleScalar(4);
    tvArray dead = tvCreateDoubleScalar(3);
    tvDestroyArray(dead); // first in the list, before copies could reuse its record
    // One slot for each kind of result: destroyed, made in the call, the same again, an argument,
    // a stored value, empty, and made in the enclosing scope. tvScopeEndCall rewrites the slots in
    // place.
    tvArray results[] = {dead, made, made, argument.get(), stored, nullptr, fromOuter};
    const tvArray_tag *args[] = {argument.get()};
    tvScopeEndCall(scope, results, 7, args, 1);

    EXPECT_EQ(results[0], nullptr) << "a destroyed handle is dropped";
    EXPECT_EQ(results[1], made);
    EXPECT_NE(results[2], made) << "a repeated slot gets a copy";
    EXPECT_NE(results[3], argument.get()) << "an argument comes back as a copy";
    EXPECT_NE(results[4], stored) << "a stored value comes back as a copy";
    EXPECT_EQ(results[5], nullptr);
    EXPECT_EQ(results[6], fromOuter);
    EXPECT_FALSE(tvIsLiveArray(litter));
    EXPECT_FALSE(tvIsLiveArray(cell)) << "the container was not handed back";
    tvScopeEnd(outer, nullptr, 0);
    // Expected numbers by slot. Slots 0 and 5 are null by now and skipped, so their zeros are not
    // read. Slot 3 is a copy of the argument 7 and slot 4 a copy of the stored 2.
    const double values[] = {0, 1, 1, 7, 2, 0, 8};
    for (size_t i = 0; i < 7; ++i) {
        if (!results[i])
            continue;
        EXPECT_TRUE(tvIsLiveArray(results[i])) << "no scope releases result " << i;
        EXPECT_FALSE(tvIsStoredArray(results[i]));
        EXPECT_EQ(tvGetScalar(results[i]), values[i]);
        // Each result is a separate array with no other owner, so destroying them one by one frees
        // each just once.
        tvDestroyArray(results[i]);
    }
}

TEST(Scopes, CallEndWithoutItsScopeStillHandsOverResults)
{
    LiveGuard guard;
    int outer = tvScopeBegin();
    tvArray result = tvCreateDoubleScalar(1);
    // With no scope of its own to end, the call must still take result out of the outer scope, or
    // the next line would release it.
    tvScopeEndCall(0, &result, 1, nullptr, 0); // 0: the call's scope could not be opened
    tvScopeEnd(outer, nullptr, 0);
    EXPECT_TRUE(tvIsLiveArray(result));
    tvDestroyArray(result);
}


// The end of a call, case by case: the common call (the scope's own
// arrays handed back as they are) and every case that needs more, each
// at the top level and inside an enclosing scope.  Arrays are told apart
// by their values.
enum class Back { Same, Copy, Empty };

// What one result slot should hold after the call's end. value is compared for Same and Copy and
// is not looked at for Empty.
struct Expected {
    Back back;
    double value = 0;
};

// State shared by the two steps of a case: they fill the result slots and the argument list that
// are then passed to tvScopeEndCall.
struct Call {
    std::vector<tvArray> results;
    std::vector<const tvArray_tag *> args;
    std::vector<Owned> owned; // made before the call's scope, released after the test
};

// The steps are plain function pointers, so their lambdas cannot capture anything and pass handles
// on through Call. expected needs one entry for each result slot.
struct CallEndCase {
    const char *name;
    void (*before)(Call &); // while the enclosing scope, if any, is innermost
    void (*inside)(Call &); // inside the call's scope
    std::vector<Expected> expected;
};

void nothingBefore(Call &) {}

// Makes an argument that c.owned keeps alive while c.args holds only its pointer. Growing the
// vector moves the handles, not the arrays, so pointers taken earlier stay good.
tvArray unownedArgument(Call &c, double value)
{
    c.owned.push_back(own(scalar(value)));
    c.args.push_back(c.owned.back().get());
    return c.owned.back().get();
}

// Braced lists are evaluated from left to right, so {scalar(1), scalar(2)} makes the arrays in
// slot order. Rows that need another order make them in separate statements first.
const CallEndCase kCallEnds[] = {
    {"one result made in the call", nothingBefore, [](Call &c) { c.results = {scalar(1)}; }, {{Back::Same, 1}}},
    {"two results made in order", nothingBefore, [](Call &c) { c.results = {scalar(1), scalar(2)}; },
     {{Back::Same, 1}, {Back::Same, 2}}},
    {"two results made in the other order", nothingBefore,
     [](Call &c) {
         // Made first but handed back second, so the order of creation is 2, 1 while the slots
         // read 1, 2.
         tvArray second = scalar(2);
         c.results = {scalar(1), second};
     },
     {{Back::Same, 1}, {Back::Same, 2}}},
    {"empty slots among the results", nothingBefore,
     [](Call &c) {
         tvArray first = scalar(1);
         c.results = {nullptr, first, nullptr, scalar(2)};
     },
     {{Back::Empty}, {Back::Same, 1}, {Back::Empty}, {Back::Same, 2}}},
    {"nothing handed back", nothingBefore, [](Call &c) { c.results = {nullptr}; }, {{Back::Empty}}},
    {"litter left beside the result", nothingBefore,
     [](Call &c) {
         tvArray result = scalar(1);
         // Made after the result and never handed back, so the scope must release it while result
         // stays.
         scalar(5);
         c.results = {result};
     },
     {{Back::Same, 1}}},
    {"a temporary destroyed between the results", nothingBefore,
     [](Call &c) {
         tvArray first = scalar(1);
         // Recorded between the two results and gone before the end, so the results must come
         // through unharmed by its removal.
         tvArray temporary = scalar(9);
         tvArray second = scalar(2);
         tvDestroyArray(temporary);
         c.results = {first, second};
     },
     {{Back::Same, 1}, {Back::Same, 2}}},
    {"a hole in the scope's stretch", nothingBefore,
     [](Call &c) {
         tvArray dropped = scalar(9);
         tvArray result = scalar(1);
         int inner = tvScopeBegin();
         tvDestroyArray(dropped); // an outer scope's entry while the inner one is open: a hole
         tvScopeEnd(inner, nullptr, 0);
         c.results = {result};
     },
     {{Back::Same, 1}}},
    {"a result repeated", nothingBefore,
     [](Call &c) {
         // The first slot keeps the array itself and the second gets a copy, so that the caller
         // can destroy both.
         tvArray result = scalar(1);
         c.results = {result, result};
     },
     {{Back::Same, 1}, {Back::Copy, 1}}},
    {"an argument handed back", [](Call &c) { unownedArgument(c, 7); },
     [](Call &c) { c.results = {const_cast<tvArray>(c.args[0])}; }, {{Back::Copy, 7}}},
    {"an argument made inside the call handed back", nothingBefore,
     [](Call &c) {
         tvArray argument = scalar(3); // released with the scope: only its copy is handed back
         c.args = {argument};
         c.results = {argument};
     },
     {{Back::Copy, 3}}},
    {"many arguments, none handed back",
     [](Call &c) {
         // Twelve arguments with the values 10 to 21, none of which appears among the results.
         for (int i = 0; i < 12; ++i)
             unownedArgument(c, 10 + i);
     },
     [](Call &c) { c.results = {scalar(1)}; }, {{Back::Same, 1}}},
    {"eight arguments, the last made inside the call handed back",
     [](Call &c) {
         // Seven arguments with the values 10 to 16; the one added inside the call makes eight.
         for (int i = 0; i < 7; ++i)
             unownedArgument(c, 10 + i);
     },
     [](Call &c) {
         tvArray first = scalar(1);
         tvArray argument = scalar(3); // made in order: the results are the scope's stretch
         c.args.push_back(argument);
         c.results = {first, argument};
     },
     {{Back::Same, 1}, {Back::Copy, 3}}},
    {"many arguments, one made inside the call handed back",
     [](Call &c) {
         // Twelve arguments from before the call and one from inside make 13. The match is the
         // last of them, so the whole list has to be searched.
         for (int i = 0; i < 12; ++i)
             unownedArgument(c, 10 + i);
     },
     [](Call &c) {
         tvArray argument = scalar(3);
         c.args.push_back(argument);
         c.results = {argument};
     },
     {{Back::Copy, 3}}},
    {"a stored array handed back", nothingBefore,
     [](Call &c) {
         tvArray container = tvCreateCellMatrix_730(1, 1);
         tvArray stored = scalar(2);
         // The container is not handed back and goes with the scope, taking stored along. The
         // caller can therefore only be given a copy, with the value 2.
         tvSetCell_730(container, 0, stored);
         c.results = {stored};
     },
     {{Back::Copy, 2}}},
    {"a destroyed handle", nothingBefore,
     [](Call &c) {
         tvArray dead = scalar(3);
         tvDestroyArray(dead);
         c.results = {dead};
     },
     {{Back::Empty}}},
    {"a pointer into a result's record", nothingBefore,
     [](Call &c) {
         tvArray made = scalar(3);
         // Points 16 bytes past a live handle. Only an exact handle counts as an array, so the
         // slot is emptied, and made itself is released with the scope.
         c.results = {reinterpret_cast<tvArray>(reinterpret_cast<char *>(made) + 16)};
     },
     {{Back::Empty}}},
    {"a made-up handle", nothingBefore, [](Call &c) { c.results = {reinterpret_cast<tvArray>(0x12340)}; },
     {{Back::Empty}}},
    {"an array made before the call", [](Call &c) { c.results = {scalar(8)}; },
     [](Call &c) { c.results.push_back(scalar(1)); }, {{Back::Same, 8}, {Back::Same, 1}}},
    {"an inner scope left open", nothingBefore,
     [](Call &c) {
         tvArray mine = scalar(1);
         tvScopeBegin(); // its call was left by a jump
         // mine was recorded in the call's scope and the second result in the inner one. Ending
         // the call's scope ends both, and both results must come back as they are.
         c.results = {mine, scalar(2)};
     },
     {{Back::Same, 1}, {Back::Same, 2}}},
    {"a tvCalloc block left", nothingBefore,
     [](Call &c) {
         // Left unfreed, so the scope's end has a block to release beside handing back the result.
         tvCalloc(4, 8);
         c.results = {scalar(1)};
     },
     {{Back::Same, 1}}},
    {"a tvCalloc block freed inside", nothingBefore,
     [](Call &c) {
         tvFree(tvCalloc(4, 8));
         c.results = {scalar(1)};
     },
     {{Back::Same, 1}}},
};

// before supplies only addresses to compare with and is never read through, since an array it
// names may be gone by now.
void checkHandedOver(const std::vector<tvArray> &before, const std::vector<tvArray> &after,
                     const std::vector<Expected> &expected)
{
    // A failed ASSERT leaves this helper only, not the test that called it, so the caller still
    // goes on to its clean-up.
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        if (expected[i].back == Back::Empty) {
            EXPECT_EQ(after[i], nullptr);
            continue;
        }
        // Must come first: the checks after it read through the handle.
        ASSERT_TRUE(tvIsLiveArray(after[i]));
        EXPECT_FALSE(tvIsStoredArray(after[i]));
        EXPECT_EQ(tvGetScalar(after[i]), expected[i].value);
        if (expected[i].back == Back::Same)
            EXPECT_EQ(after[i], before[i]);
        else
            EXPECT_NE(after[i], before[i]);
    }
}

// Runs one case from start to finish. call is declared after guard, so the arguments it owns are
// released before guard is destroyed.
void endCallAndCheck(const CallEndCase &test, bool enclosed)
{
    LiveGuard guard;
    int outer = enclosed ? tvScopeBegin() : 0;
    Call call;
    test.before(call);
    // Opened between the two steps, so that whatever before() made lies outside the call's scope
    // and whatever inside() makes lies in it.
    int scope = tvScopeBegin();
    test.inside(call);
    // Copied because tvScopeEndCall overwrites call.results, and the check needs the old handles
    // to tell Same from Copy.
    std::vector<tvArray> before = call.results;
    tvScopeEndCall(scope, call.results.data(), call.results.size(), call.args.data(), call.args.size());
    checkHandedOver(before, call.results, test.expected);
    if (enclosed) {
        scalar(0); // the enclosing scope still records and releases its own arrays
        tvScopeEnd(outer, nullptr, 0);
        // The same check again: a result still recorded in the enclosing scope would have been
        // released by the line above.
        checkHandedOver(before, call.results, test.expected);
    }
    // Results are the caller's to destroy. Empty slots pass null here.
    for (tvArray result : call.results)
        tvDestroyArray(result);
}

TEST(Scopes, CallEndSettlesEveryKindOfResult)
{
    for (const CallEndCase &test : kCallEnds) {
        // Each case runs twice from fresh state, as the steps make new arrays on each run.
        for (bool enclosed : {false, true}) {
            SCOPED_TRACE(std::string(test.name) + (enclosed ? ", in an enclosing scope" : ", at the top level"));
            endCallAndCheck(test, enclosed);
        }
    }
}

// Scopes ended by the common call's end take nothing of their
// neighbours: the enclosing scope's arrays stay its own, in the order the
// log keeps them, call after call.
TEST(Scopes, ManyCallsInAScopeLeaveItsOwnArraysRecorded)
{
    LiveGuard guard;
    int outer = tvScopeBegin();
    // Recorded before the first call. Its value, -1, differs from the results 0 to 199.
    tvArray outerOwn = scalar(-1);
    std::vector<tvArray> kept;
    for (int k = 0; k < 200; ++k) {
        int scope = tvScopeBegin();
        tvArray result = scalar(k);
        tvScopeEndCall(scope, &result, 1, nullptr, 0);
        kept.push_back(result);
        // Runs for k = 0, 3, up to 198, so 67 arrays of the outer scope end up scattered between
        // the calls.
        if (k % 3 == 0)
            scalar(1000 + k); // the enclosing scope's litter, between the calls
    }
    // Must release outerOwn and the litter but none of the 200 results, which their own calls have
    // already handed over.
    tvScopeEnd(outer, nullptr, 0);
    EXPECT_FALSE(tvIsLiveArray(outerOwn));
    for (int k = 0; k < 200; ++k) {
        ASSERT_TRUE(tvIsLiveArray(kept[k]));
        // The value tells which call a result came from, so a mix-up between calls would show as
        // well as a release.
        EXPECT_EQ(tvGetScalar(kept[k]), k);
        tvDestroyArray(kept[k]);
    }
}

} // namespace
