// Live counts, memory blocks and the call scopes that clean up after a call.
#include <gtest/gtest.h>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

bool allOf(const unsigned char *p, size_t bytes, unsigned char value = 0)
{
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != value)
            return false;
    return true;
}

TEST(LiveCounts, ArraysAndBlocks)
{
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
    EXPECT_EQ(tvCalloc(SIZE_MAX / 2, 4), nullptr) << "count times size overflows";
    tvDestroyArray(a);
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
    Owned before = own(scalar(1));
    int scope = tvScopeBegin();
    tvArray litter = tvCreateDoubleMatrix(2, 2, tvREAL);
    tvArray kept = tvCreateString("kept");
    tvArray container = tvCreateCellMatrix_730(1, 1);
    tvArray stored = tvCreateDoubleScalar(2);
    tvSetCell_730(container, 0, stored);
    tvArray destroyedInside = tvCreateDoubleScalar(3);
    tvDestroyArray(destroyedInside);
    void *block = tvCalloc(4, 4);
    void *freedInside = tvCalloc(4, 4);
    tvFree(freedInside);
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
    tvCalloc(1, 1);
    tvScopeEnd(outer, &deep, 1);
    EXPECT_TRUE(tvIsLiveArray(deep)) << "kept by the outer scope";
    tvScopeEnd(inner, nullptr, 0); // gone already: nothing happens
    EXPECT_TRUE(tvIsLiveArray(deep));
    tvDestroyArray(deep);
    tvScopeEnd(12345678, nullptr, 0);
}

TEST(Scopes, ForgottenArraysOutliveTheirScope)
{
    LiveGuard guard;
    int scope = tvScopeBegin();
    tvArray copy = tvCreateDoubleScalar(1);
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
    tvArray d = tvCreateDoubleScalar(4);
    tvScopeEnd(inner, &c, 1);
    EXPECT_FALSE(tvIsLiveArray(b));
    EXPECT_FALSE(tvIsLiveArray(d));
    ASSERT_TRUE(tvIsLiveArray(c));
    tvScopeEnd(outer, nullptr, 0);
    EXPECT_FALSE(tvIsLiveArray(c)) << "a kept array passes to the enclosing scope";
}

// The end of a module call: each result is the caller's alone afterwards.
TEST(Scopes, CallEndHandsOverResults)
{
    LiveGuard guard;
    Owned argument = own(scalar(7));
    int outer = tvScopeBegin();
    tvArray fromOuter = tvCreateDoubleScalar(8);
    int scope = tvScopeBegin();
    tvArray made = tvCreateDoubleScalar(1);
    tvArray cell = tvCreateCellMatrix_730(1, 1);
    tvArray stored = tvCreateDoubleScalar(2);
    tvSetCell_730(cell, 0, stored);
    tvArray litter = tvCreateDoubleScalar(4);
    tvArray dead = tvCreateDoubleScalar(3);
    tvDestroyArray(dead); // first in the list, before copies could reuse its record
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
    const double values[] = {0, 1, 1, 7, 2, 0, 8};
    for (size_t i = 0; i < 7; ++i) {
        if (!results[i])
            continue;
        EXPECT_TRUE(tvIsLiveArray(results[i])) << "no scope releases result " << i;
        EXPECT_FALSE(tvIsStoredArray(results[i]));
        EXPECT_EQ(tvGetScalar(results[i]), values[i]);
        tvDestroyArray(results[i]);
    }
}

TEST(Scopes, CallEndWithoutItsScopeStillHandsOverResults)
{
    LiveGuard guard;
    int outer = tvScopeBegin();
    tvArray result = tvCreateDoubleScalar(1);
    tvScopeEndCall(0, &result, 1, nullptr, 0); // 0: the call's scope could not be opened
    tvScopeEnd(outer, nullptr, 0);
    EXPECT_TRUE(tvIsLiveArray(result));
    tvDestroyArray(result);
}

} // namespace
