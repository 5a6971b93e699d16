// ordvec: sorted values and 1-based positions, ties in the quicksort's own
// order, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

// The fixture gives the tests below one shared gate: SetUp runs before each body, so a build that
// cannot call i386 modules reports them as skipped rather than failed.
class Ordvec : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, and googletest then does not run the test body.
        if (!callsI386Modules())
            GTEST_SKIP() << "ordvec ships for i386 only";
    }
};

// The index row maps back to the argument: sorted[k] equals argument[index[k] - 1]. In the first
// case below index starts 2, 4, because the two ones stand at positions 2 and 4.
struct SortCase {
    Values argument, sorted, index;
};

// The tie rows pin an order that is not stable. Four equal twos must give 4, 3, 1, 2 where a
// stable sort would give 1, 2, 3, 4, so replacing the algorithm by a stable one fails here even
// though the sorted values agree.
TEST_F(Ordvec, SortsRowsWithTheProcedureTieOrder)
{
    const SortCase cases[] = {
        {{3, 1, 2, 1, 3}, {1, 1, 2, 3, 3}, {2, 4, 3, 5, 1}},
        {{2, 1, 2, 1}, {1, 1, 2, 2}, {2, 4, 1, 3}},
        {{2, 2, 2, 2}, {2, 2, 2, 2}, {4, 3, 1, 2}},
        {{5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
        {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {{7}, {7}, {1}},
        {{-0.5, 1e300, -1e300, 0}, {-1e300, -0.5, 0, 1e300}, {3, 1, 4, 2}},
    };
    for (const SortCase &c : cases) {
        // Declared ahead of out, so the outcome is destroyed first and the guard last in each
        // round.
        LiveGuard guard;
        Outcome out = callModule("ordvec", 2, {row(c.argument)});
        ASSERT_FALSE(out.failed) << out.error;
        // Exact comparison is right here, since sorting moves values without computing new ones.
        EXPECT_EQ(real(out.result(0)), c.sorted);
        EXPECT_EQ(real(out.result(1)), c.index);
        Dims shape{1, c.argument.size()};
        EXPECT_EQ(dims(out.result(0)), shape);
        EXPECT_EQ(dims(out.result(1)), shape);
        // Positions come back in the same class as the values, not in an integer class.
        EXPECT_EQ(className(out.result(1)), className(out.result(0)));
    }
}

TEST_F(Ordvec, ResultShapesFollowTheArgument)
{
    struct ShapeCase {
        uint64_t m, n;
        Values values, sorted, index;
    };
    // The 1x0 and 0x1 shapes count as vectors and keep their orientation in both results, while
    // 0x0 is refused as a matrix in RefusalsInOrder.
    const ShapeCase cases[] = {
        {3, 1, {3, 1, 2}, {1, 2, 3}, {2, 3, 1}},
        {1, 0, {}, {}, {}},
        {0, 1, {}, {}, {}},
    };
    for (const ShapeCase &c : cases) {
        LiveGuard guard;
        Outcome out = callModule("ordvec", 2, {mat(c.m, c.n, c.values)});
        ASSERT_FALSE(out.failed) << out.error;
        EXPECT_EQ(dims(out.result(0)), (Dims{c.m, c.n}));
        EXPECT_EQ(dims(out.result(1)), (Dims{c.m, c.n}));
        EXPECT_EQ(real(out.result(0)), c.sorted);
        EXPECT_EQ(real(out.result(1)), c.index);
    }
}

TEST_F(Ordvec, ComplexArgumentIsSortedByRealParts)
{
    LiveGuard guard;
    // The imaginary parts 9, 8, 7 take no part in the order and are dropped: both results must be
    // real.
    Outcome out = callModule("ordvec", 2, {cplx(1, 3, {3, 1, 2}, {9, 8, 7})});
    ASSERT_FALSE(out.failed) << out.error;
    EXPECT_EQ(real(out.result(0)), (Values{1, 2, 3}));
    EXPECT_EQ(real(out.result(1)), (Values{2, 3, 1}));
    EXPECT_TRUE(imag(out.result(0)).empty());
    EXPECT_TRUE(imag(out.result(1)).empty());
}

TEST_F(Ordvec, FewerResultsFillOnlyTheSlotsThatExist)
{
    // Asking for no result still yields one slot, so 0 and 1 behave alike and the positions have
    // nowhere to go.
    for (int nlhs : {0, 1}) {
        LiveGuard guard;
        Outcome out = callModule("ordvec", nlhs, {row({2, 1})});
        ASSERT_FALSE(out.failed) << out.error;
        ASSERT_EQ(out.results.size(), 1u);
        EXPECT_EQ(real(out.result(0)), (Values{1, 2}));
    }
}

// Rows that break two rules fix the order of the checks: argument count, then shape, then class.
// The 2x3 text is refused for its shape, and the matrix beside a second argument for the count.
TEST_F(Ordvec, RefusalsInOrder)
{
    struct RefusalCase {
        const char *label;
        std::vector<tvArray> args;
        int nlhs;
        std::string error;
    };
    LiveGuard guard;
    RefusalCase cases[] = {
        {"no argument", {}, 2, "Usage: [sorted, index] = ordvec(vector)"},
        {"two arguments", {row({1}), row({2})}, 1, "Usage: [sorted, index] = ordvec(vector)"},
        {"two arguments, one a matrix", {mat(2, 2, {1, 2, 3, 4}), row({2})}, 2,
         "Usage: [sorted, index] = ordvec(vector)"},
        {"0x0", {empty(0, 0)}, 2, "Input should be a vector, not a matrix!"},
        {"2x3", {mat(2, 3, {1, 2, 3, 4, 5, 6})}, 2, "Input should be a vector, not a matrix!"},
        {"2x3 text, shape first", {empty(2, 3, tvCHAR_CLASS)}, 2, "Input should be a vector, not a matrix!"},
        {"text", {str("cab")}, 2, "Input should be a full double vector!"},
        {"int8", {numeric(tvINT8_CLASS, 1, 3, {3, 1, 2})}, 2, "Input should be a full double vector!"},
        {"single", {numeric(tvSINGLE_CLASS, 3, 1, {3, 1, 2})}, 2, "Input should be a full double vector!"},
        {"logical", {logical(1, 2, {true, false})}, 2, "Input should be a full double vector!"},
        {"sparse", {sparse(1, 4, {{0, 2, 5.0}})}, 2, "Input should be a full double vector!"},
        {"cell", {cells({row({1})})}, 2, "Input should be a full double vector!"},
    };
    for (RefusalCase &c : cases) {
        Outcome out = callModule("ordvec", c.nlhs, c.args);
        EXPECT_TRUE(out.failed) << c.label;
        EXPECT_EQ(out.error, c.error) << c.label;
    }
}

TEST_F(Ordvec, UsageTextCarriesTheCalledNameCutToItsBuffer)
{
    LiveGuard guard;
    Outcome out = callModule("ordvec", 1, {}, {.functionName = "sortidx"});
    EXPECT_EQ(out.error, "Usage: [sorted, index] = sortidx(vector)");

    std::string longName(500, 'n');
    Outcome cut = callModule("ordvec", 1, {}, {.functionName = longName});
    ASSERT_TRUE(cut.failed);
    // The text before the name takes 25 characters, so 174 of the 500 letters fit into 199 and the
    // closing "(vector)" is lost.
    EXPECT_EQ(cut.error.size(), 199u);
    EXPECT_EQ(cut.error, ("Usage: [sorted, index] = " + longName).substr(0, 199));
}

// Descending input drives the first-element pivot to its worst case: a
// part one shorter at every step.  Taking the smaller part by recursion
// keeps the stack flat; the result must still be the full reversal.
TEST_F(Ordvec, LongDescendingInputSortsWithoutExhaustingTheStack)
{
    // The value k + 1 stands at position n - k, so the expected index equals the input itself; for
    // n = 3 both are 3, 2, 1. Whole numbers of this size are exact in a double.
    const size_t n = 100000;
    Values descending(n), ascending(n), reversedIndex(n);
    for (size_t k = 0; k < n; ++k) {
        descending[k] = double(n - k);
        ascending[k] = double(k + 1);
        reversedIndex[k] = double(n - k);
    }
    LiveGuard guard;
    Outcome out = callModule("ordvec", 2, {col(descending)});
    ASSERT_FALSE(out.failed) << out.error;
    EXPECT_EQ(real(out.result(0)), ascending);
    EXPECT_EQ(real(out.result(1)), reversedIndex);
}

// No place is fixed for the NaNs, because comparisons with them are false and give no order. The
// test checks only that the positions are a permutation of 1 to 5 and that both NaNs survive.
TEST_F(Ordvec, NaNValuesStayInTheResultAndAllPositionsAppearOnce)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    LiveGuard guard;
    Outcome out = callModule("ordvec", 2, {row({3, nan, 1, nan, 2})});
    ASSERT_FALSE(out.failed) << out.error;
    Values index = real(out.result(1));
    // Only the positions are sorted here; std::sort on values holding NaN would break its ordering
    // precondition.
    std::sort(index.begin(), index.end());
    EXPECT_EQ(index, (Values{1, 2, 3, 4, 5}));
    Values sorted = real(out.result(0));
    // NaN differs from itself, so comparing whole rows with == would fail; the NaNs are counted
    // instead.
    EXPECT_EQ(std::count_if(sorted.begin(), sorted.end(), [](double v) { return std::isnan(v); }), 2);
}

} // namespace
