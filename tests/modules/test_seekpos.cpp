// seekpos: every 1-based position of a key, by linear scan or by bisection
// with widening, and its refusals.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

// NaN compares unequal to every value, itself included, so the cases with a NaN key expect no
// position even where the data holds NaN.
const double NaN = std::numeric_limits<double>::quiet_NaN();

class Seekpos : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so the module is not called at
        // all unless the called modules are the i386 ones.
        if (!callsI386Modules())
            GTEST_SKIP() << "seekpos ships for i386 only";
    }
};

struct SearchCase {
    const char *label;
    // The data must hold exactly m times n values; otherwise mat reports a test failure and
    // returns null.
    uint64_t m, n;
    Values data;
    double key;
    std::vector<double> modes; /* empty: no third argument */
    Dims shape;
    Values positions;
};

TEST_F(Seekpos, FindsEveryPositionInBothModes)
{
    // The shape follows the input's orientation: two hits in a row give 1x2, in a column 2x1.
    // Without a hit a row gives 1x0 and a column 0x1, and a 1x1 input counts as a column there.
    // Modes 0.7 and -1 pin how the third argument is read: 0.7 still finds both 3s of the
    // unordered {3, 1, 3}, while -1 is given sorted data.
    const SearchCase cases[] = {
        {"row", 1, 4, {4, 7, 7, 9}, 7, {}, {1, 2}, {2, 3}},
        {"row, sorted", 1, 4, {4, 7, 7, 9}, 7, {1}, {1, 2}, {2, 3}},
        {"column", 4, 1, {4, 7, 7, 9}, 7, {}, {2, 1}, {2, 3}},
        {"column, sorted", 4, 1, {4, 7, 7, 9}, 7, {1}, {2, 1}, {2, 3}},
        {"all equal, sorted", 1, 3, {7, 7, 7}, 7, {1}, {1, 3}, {1, 2, 3}},
        {"run at the start, sorted", 1, 6, {2, 2, 2, 2, 5, 8}, 2, {1}, {1, 4}, {1, 2, 3, 4}},
        {"run at the end, sorted", 1, 6, {1, 3, 8, 8, 8, 8}, 8, {1}, {1, 4}, {3, 4, 5, 6}},
        {"unordered, linear", 1, 3, {3, 1, 3}, 3, {}, {1, 2}, {1, 3}},
        {"absent in a row", 1, 3, {4, 7, 9}, 5, {}, {1, 0}, {}},
        {"absent in a row, sorted", 1, 3, {4, 7, 9}, 5, {1}, {1, 0}, {}},
        {"absent in a column", 3, 1, {4, 7, 9}, 5, {}, {0, 1}, {}},
        {"absent in a column, sorted", 3, 1, {4, 7, 9}, 5, {1}, {0, 1}, {}},
        {"1x1 found", 1, 1, {5}, 5, {}, {1, 1}, {1}},
        {"1x1 not found", 1, 1, {5}, 6, {}, {0, 1}, {}},
        {"mode 0.7 is linear", 1, 3, {3, 1, 3}, 3, {0.7}, {1, 2}, {1, 3}},
        {"mode -1 is sorted", 1, 5, {1, 2, 2, 2, 3}, 2, {-1}, {1, 3}, {2, 3, 4}},
        {"empty row", 1, 0, {}, 1, {1}, {1, 0}, {}},
        {"empty column", 0, 1, {}, 1, {}, {0, 1}, {}},
        {"NaN key matches nothing", 1, 3, {NaN, 1, NaN}, NaN, {}, {1, 0}, {}},
        {"NaN key matches nothing, sorted", 1, 3, {1, 2, 3}, NaN, {1}, {1, 0}, {}},
        {"negative zero equals zero", 1, 3, {-1, -0.0, 1}, 0.0, {1}, {1, 1}, {2}},
    };
    for (const SearchCase &c : cases) {
        LiveGuard guard;
        // The arguments are built afresh for each case because callModule destroys them after the
        // call.
        std::vector<tvArray> args{mat(c.m, c.n, c.data), scalar(c.key)};
        for (double mode : c.modes)
            args.push_back(scalar(mode));
        Outcome out = callModule("seekpos", 1, args);
        // A failed call ends the test here, before its missing result is read; the two checks
        // below let the remaining cases run.
        ASSERT_FALSE(out.failed) << c.label << ": " << out.error;
        EXPECT_EQ(dims(out.result(0)), c.shape) << c.label;
        EXPECT_EQ(real(out.result(0)), c.positions) << c.label;
    }
}

// Sorted mode must land on some element of a run and widen to all of it,
// wherever in a long sorted vector the run lies.
TEST_F(Seekpos, SortedModeWidensToTheWholeRunAnywhere)
{
    const int n = 1000;
    for (int start : {0, 1, 333, 500, 998}) {
        for (int length : {1, 2, 7}) {
            // This drops only start 998 with length 7, which would need 1005 elements. Length 2
            // from 998 just fits and puts a run at the very end.
            if (start + length > n)
                continue;
            Values data(n);
            // The vector stays ascending because every index is below 5000. For start 333 and
            // length 2, elements 0 to 332 hold their index, 333 and 334 hold 5000, and 335 holds
            // 10335. The expected positions are then 334 and 335.
            for (int i = 0; i < n; ++i)
                data[i] = i < start ? i : (i < start + length ? 5000 : 10000 + i);
            Values expected;
            for (int i = start; i < start + length; ++i)
                expected.push_back(i + 1);
            LiveGuard guard;
            Outcome out = callModule("seekpos", 1, {row(data), scalar(5000), scalar(1)});
            ASSERT_FALSE(out.failed) << out.error;
            EXPECT_EQ(real(out.result(0)), expected) << "run at " << start << " of " << length;
        }
    }
}

TEST_F(Seekpos, KeyOfAnotherClassIsReadAsItsFirstValue)
{
    LiveGuard guard;
    // The character a has code 97, which is the second element of the row.
    Outcome out = callModule("seekpos", 1, {row({96, 97, 98}), str("a")});
    ASSERT_FALSE(out.failed) << out.error;
    EXPECT_EQ(real(out.result(0)), (Values{2}));
    // The key array holds 3 and then 1. Taking the first value gives position 3; taking the second
    // would give position 1.
    Outcome fromInts = callModule("seekpos", 1, {row({1, 2, 3}), numeric(tvINT16_CLASS, 1, 2, {3, 1})});
    EXPECT_EQ(real(fromInts.result(0)), (Values{3}));
}

TEST_F(Seekpos, Refusals)
{
    struct RefusalCase {
        const char *label;
        // The refusal text starts with the name the function is called by, so this is passed
        // separately from the module, which is seekpos throughout.
        std::string name;
        std::vector<tvArray> args;
        std::string error;
    };
    // The expected message is the first 99 characters of the name alone, so the text is cut at
    // that length and the words after the name are lost.
    std::string longName(120, 'k');
    LiveGuard guard;
    // The 0x0 input is refused for its shape, although a 1x0 or 0x1 input is accepted above. The
    // class cases all have vector shapes, so that they get past the shape refusal and reach the
    // one about a full double input.
    RefusalCase cases[] = {
        {"no argument", "seekpos", {}, "seekpos requires 1 input vector.\n"},
        {"no key", "seekpos", {row({1, 2})}, "seekpos requires 1 input vector.\n"},
        {"other name", "findall", {}, "findall requires 1 input vector.\n"},
        {"long name", longName, {}, longName.substr(0, 99)},
        {"matrix", "seekpos", {mat(2, 2, {1, 2, 3, 4}), scalar(1)}, "seekpos requires 1 input vector.\n"},
        {"0x0", "seekpos", {empty(0, 0), scalar(1)}, "seekpos requires 1 input vector.\n"},
        {"text", "seekpos", {str("abc"), scalar(97)}, "seekpos requires a full double input.\n"},
        {"uint8", "seekpos", {numeric(tvUINT8_CLASS, 1, 2, {1, 2}), scalar(1)},
         "seekpos requires a full double input.\n"},
        {"sparse", "seekpos", {sparse(1, 5, {{0, 4, 1.0}}), scalar(1)}, "seekpos requires a full double input.\n"},
        {"cell", "seekpos", {cells({scalar(1)}), scalar(1)}, "seekpos requires a full double input.\n"},
    };
    // Each case can be called once, since the call destroys the arrays in its args.
    for (RefusalCase &c : cases) {
        Outcome out = callModule("seekpos", 1, c.args, {.functionName = c.name});
        EXPECT_TRUE(out.failed) << c.label;
        EXPECT_EQ(out.error, c.error) << c.label;
    }
}

} // namespace
