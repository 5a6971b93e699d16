// gapmid, gapmean and plainmid: NaN-free median and mean per vector or
// column, the printed lines, and the shared refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

// Runs the i386 modules gapmid, gapmean and plainmid and checks their results and printed lines.
// Small cases come from tables with the expected values written out; long vectors and matrices are
// filled from seeded generators and checked against sortedMedian, an independent full sort, bit
// for bit through sameBits. Where NaN may be expected, the comparison asks for NaN instead of
// equality, because NaN equals nothing. The remaining tests cover the untouched argument, an extra
// argument, complex input and the refusal messages.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Skipping in SetUp keeps the test body from running, so no test here has to ask for the
// architecture itself.
class NanStats : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!callsI386Modules())
            GTEST_SKIP() << "gapmid, gapmean and plainmid ship for i386 only";
    }
};

// Equal as values, NaN matching NaN.
void expectSameValues(const Values &actual, const Values &expected, const std::string &label)
{
    // The assertion leaves only this helper, not the test that called it; it is needed because the
    // loop indexes actual by the length of expected.
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < actual.size(); ++i) {
        // The expected value decides the branch, so a NaN where a number is due still fails, in
        // the equality below. That equality takes 0.0 and -0.0 as the same; sameBits is the
        // stricter check.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << label << " element " << i;
        else
            EXPECT_EQ(actual[i], expected[i]) << label << " element " << i;
    }
}

// values holds the m x n matrix column by column; expected has one entry for each column of the
// result, and printed is the whole output of the call.
struct StatCase {
    const char *module;
    uint64_t m, n;
    Values values;
    Values expected;
    std::string printed;
};

TEST_F(NanStats, StatisticsOfVectorsAndColumns)
{
    // In 1, NaN, 3, 2 three values count and the middle one is 2; in 4, 1, 3, 2 the middle pair 2
    // and 3 gives 2.5. A column with nothing to count gives NaN, yet still prints its validCount=0
    // line. The row with 1.2 and 1.5 spells out the sum and the halving, so that its expectation
    // is rounded like the result.
    const StatCase cases[] = {
        {"gapmid", 1, 4, {1, NaN, 3, 2}, {2}, "validCount=3\n"},
        {"gapmid", 1, 4, {4, 1, 3, 2}, {2.5}, "validCount=4\n"},
        {"gapmid", 1, 3, {0.2, 0.9, 0.5}, {0.5}, "validCount=3\n"},
        {"gapmid", 1, 4, {1.5, 1.2, 1.9, 1.1}, {(1.2 + 1.5) * 0.5}, "validCount=4\n"},
        {"gapmid", 1, 2, {NaN, NaN}, {NaN}, "validCount=0\n"},
        {"gapmid", 2, 2, {1, 3, 2, NaN}, {2, 2}, "validCount=2\nvalidCount=1\n"},
        {"gapmid", 5, 1, {9, NaN, 1, 5, 7}, {6}, "validCount=4\n"},
        {"gapmid", 1, 1, {-4}, {-4}, "validCount=1\n"},
        {"gapmid", 1, 1, {NaN}, {NaN}, "validCount=0\n"},
        {"gapmid", 0, 0, {}, {}, ""},
        {"gapmid", 3, 0, {}, {}, ""},
        {"gapmid", 1, 0, {}, {NaN}, "validCount=0\n"},
        {"gapmid", 0, 3, {}, {NaN, NaN, NaN}, "validCount=0\nvalidCount=0\nvalidCount=0\n"},
        {"gapmid", 1, 3, {-INFINITY, 0, INFINITY}, {0}, "validCount=3\n"},
        {"gapmean", 1, 3, {1, NaN, 3}, {2}, ""},
        {"gapmean", 1, 1, {NaN}, {NaN}, ""},
        {"gapmean", 1, 1, {6}, {6}, ""},
        {"gapmean", 1, 0, {}, {NaN}, ""},
        {"gapmean", 0, 1, {}, {NaN}, ""},
        {"gapmean", 0, 3, {}, {NaN, NaN, NaN}, ""},
        {"gapmean", 0, 0, {}, {}, ""},
        {"gapmean", 3, 0, {}, {}, ""},
        {"gapmean", 2, 2, {1, 3, 2, 4}, {2, 3}, ""},
        {"gapmean", 3, 2, {1, NaN, 5, NaN, NaN, NaN}, {3, NaN}, ""},
    };
    for (const StatCase &c : cases) {
        std::string label = std::string(c.module) + " " + std::to_string(c.m) + "x" + std::to_string(c.n);
        LiveGuard guard;
        Outcome out = callModule(c.module, 1, {mat(c.m, c.n, c.values)});
        ASSERT_FALSE(out.failed) << label << ": " << out.error;
        // A matrix with one row or one column is one vector, also when it is empty: 1x0 gives a
        // single NaN, while 3x0 has no columns and gives a 1x0 result, and 0x3 gives three NaN.
        uint64_t columns = (c.m == 1 || c.n == 1) ? 1 : c.n;
        EXPECT_EQ(dims(out.result(0)), (Dims{1, columns})) << label;
        expectSameValues(real(out.result(0)), c.expected, label);
        EXPECT_EQ(out.printed(), c.printed) << label;
    }
}

// The median as a full sort gives it, and its bits.
double sortedMedian(Values v)
{
    // NaN has to go before the sort: it compares false with everything, which breaks the ordering
    // that std::sort relies on.
    std::erase_if(v, [](double x) { return std::isnan(x); });
    if (v.empty())
        return NaN;
    std::sort(v.begin(), v.end());
    size_t h = v.size() / 2;
    // For 1, 2, 3, 4 h is 2 and the result is (v[1] + v[2]) * 0.5 = 2.5; for three values h is 1,
    // the middle one. Adding before halving matters for the last bit: two middles of 5e-324
    // average to 5e-324, while halving each first would round both to 0.
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) * 0.5;
}

// Unlike ==, this tells 0.0 from -0.0. It is no test for NaN, which has many bit patterns, so
// callers that may expect NaN handle it first.
bool sameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Long vectors whose middle values share their top bits to different
// depths, so that the selection by digits stops at every level: spread
// magnitudes, one octave, a few distinct values, one value, values a few
// ulps apart, the two ranks of an even count in different buckets, and
// infinities, subnormals and NaN among them.
TEST_F(NanStats, MedianOfLongVectorsHasTheBitsOfASortedOne)
{
    // The fixed seed repeats the same engine sequence in every run. All families and lengths draw
    // from this one engine, so adding or moving one changes the data of those after it.
    std::mt19937_64 random(11);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> octave(1.0, 2.0);
    std::uniform_int_distribution<int> few(0, 3), ulps(0, 40);
    const double specials[] = {INFINITY, -INFINITY, 5e-324, -5e-324, 2.2e-308, 1e300, NaN};
    // The normal family is scaled by 1e-60, 1e-20, 1e20 or 1e60. The values some ulps apart run
    // from 1 + 1 to 1 + 41 steps of 2.2e-16. The two clusters lie just below -1e10 and between 4
    // and 5, with an even chance for each.
    struct Family {
        const char *label;
        std::function<double()> draw;
    } families[] = {
        {"normal", [&] { return normal(random) * std::pow(10.0, few(random) * 40 - 60); }},
        {"one octave", [&] { return octave(random); }},
        {"four values", [&] { return double(few(random)); }},
        {"one value", [&] { return 7.25; }},
        {"ulps apart", [&] { return std::nextafter(1.0, 2.0) + ulps(random) * 2.220446049250313e-16; }},
        {"two clusters", [&] { return few(random) < 2 ? -1e10 - octave(random) : 3.0 + octave(random); }},
        {"specials", [&] { return specials[random() % 7]; }},
    };
    // Neighbouring lengths do not promise an odd and an even count: about a tenth of the values
    // become NaN below, and only the rest are counted.
    const size_t lengths[] = {513, 514, 4096, 100001, 100002};
    for (Family &f : families)
        for (size_t n : lengths) {
            Values v(n);
            for (double &x : v)
                x = random() % 10 == 0 ? NaN : f.draw();
            LiveGuard guard;
            Outcome out = callModule("gapmid", 1, {mat(1, n, v)});
            ASSERT_FALSE(out.failed) << out.error;
            double expected = sortedMedian(v), actual = real(out.result(0))[0];
            std::string label = std::string(f.label) + ", " + std::to_string(n) + " values";
            // A NaN median does not need an empty vector: among the specials the two middle values
            // can be -infinity and infinity, whose sum is NaN.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(actual)) << label;
            else
                EXPECT_TRUE(sameBits(actual, expected)) << label << ": " << actual << " against " << expected;
        }
}

// An even count whose two middle values differ in their first digit: the
// lower is the largest of one bucket, the upper the smallest of the next.
TEST_F(NanStats, MiddleValuesInDifferentBucketsAreAveraged)
{
    const size_t n = 20000;
    Values v(n);
    // Odd places get -1e10 - 1 and downwards, even places 3.0 and upwards, 10000 of each. The
    // middle pair is therefore the value at i = 1, -1e10 - 1, and the one at i = 0, 3.0; their
    // average is -4999999999, which a double holds exactly.
    for (size_t i = 0; i < n; ++i)
        v[i] = i % 2 ? -1e10 - double(i) : 3.0 + double(i) * 1e-3;
    LiveGuard guard;
    Outcome out = callModule("gapmid", 1, {mat(n, 1, v)});
    ASSERT_FALSE(out.failed) << out.error;
    EXPECT_TRUE(sameBits(real(out.result(0))[0], (-1e10 - 1.0 + 3.0) * 0.5));
    EXPECT_EQ(out.printed(), "validCount=20000\n");
}

// Columns long enough for the digits and short enough for the plain
// selection, side by side in one matrix.
TEST_F(NanStats, EveryColumnOfAMatrixHasItsOwnMedian)
{
    std::mt19937_64 random(12);
    std::normal_distribution<double> normal(5.0, 3.0);
    for (size_t rows : {3, 600, 5000}) {
        size_t columns = 7;
        Values v(rows * columns);
        for (double &x : v)
            x = random() % 8 == 0 ? NaN : normal(random);
        LiveGuard guard;
        Outcome out = callModule("gapmid", 1, {mat(rows, columns, v)});
        ASSERT_FALSE(out.failed) << out.error;
        Values actual = real(out.result(0));
        ASSERT_EQ(actual.size(), columns);
        for (size_t c = 0; c < columns; ++c) {
            // Columns lie one after another: with 600 rows, column 2 is the elements 1200 to 1799.
            Values column(v.begin() + c * rows, v.begin() + (c + 1) * rows);
            EXPECT_TRUE(sameBits(actual[c], sortedMedian(column))) << rows << " rows, column " << c;
        }
    }
}

TEST_F(NanStats, MedianLeavesTheArgumentUnchanged)
{
    LiveGuard guard;
    // The counted values are 1, 4 and 5, so the median is 4. The argument is deliberately unsorted
    // and holds a NaN, so sorting or compacting it in place would show in the check after the
    // call.
    Owned arg = own(row({5, NaN, 1, 4}));
    tek::Module module(modulePath("gapmid"));
    RecordingSink sink;
    tek::CallResult r = tek::call(module, "gapmid", 1, {arg.get()}, sink);
    ASSERT_FALSE(r.failed) << r.error;
    Owned median(r.results[0]);
    EXPECT_EQ(real(median.get()), (Values{4}));
    expectSameValues(real(arg.get()), {5, NaN, 1, 4}, "argument after the call");
}

TEST_F(NanStats, PlainmidPrintsEveryElementAndReturnsZeros)
{
    struct PrintCase {
        uint64_t m, n;
        Values values;
        std::string printed;
    };
    // The printed index starts at 0 and follows storage order, down the columns, so the 2x2 case
    // prints 1, 3, 2, 4. An empty input prints nothing and comes back with its own 1x0 shape.
    const PrintCase cases[] = {
        {1, 2, {5, 6}, "input[0]=5.000000\ninput[1]=6.000000\n"},
        {2, 2, {1, 3, 2, 4},
         "input[0]=1.000000\ninput[1]=3.000000\ninput[2]=2.000000\ninput[3]=4.000000\n"},
        {1, 0, {}, ""},
        {1, 1, {-0.25}, "input[0]=-0.250000\n"},
    };
    for (const PrintCase &c : cases) {
        LiveGuard guard;
        Outcome out = callModule("plainmid", 1, {mat(c.m, c.n, c.values)});
        ASSERT_FALSE(out.failed) << out.error;
        EXPECT_EQ(dims(out.result(0)), (Dims{c.m, c.n}));
        EXPECT_EQ(real(out.result(0)), Values(c.values.size(), 0.0));
        EXPECT_EQ(out.printed(), c.printed);
    }
}

TEST_F(NanStats, SecondArgumentIsIgnored)
{
    const char *modules[] = {"gapmid", "gapmean", "plainmid"};
    for (const char *module : modules) {
        LiveGuard guard;
        // The call with one argument is the reference, so this test needs no expected values of
        // its own. The extra argument is text, which the modules refuse as a first argument.
        Outcome one = callModule(module, 1, {row({1, 2, 4})});
        Outcome two = callModule(module, 1, {row({1, 2, 4}), str("ignored")});
        ASSERT_FALSE(two.failed) << module << ": " << two.error;
        EXPECT_EQ(real(two.result(0)), real(one.result(0))) << module;
        EXPECT_EQ(two.printed(), one.printed()) << module;
    }
}

TEST_F(NanStats, RefusalsCarryTheCalledName)
{
    // args holds ready arrays, made together with the table, so each row's arrays serve one call
    // only.
    struct RefusalCase {
        const char *module;
        std::string name;
        std::vector<tvArray> args;
        std::string error;
    };
    // With a name of 300 characters the message is cut after 99, so neither the rest of the name
    // nor the text and line break after it appear.
    std::string longName(300, 'x');
    // One guard covers the whole test and stands before the table, because building the table
    // already creates arrays.
    LiveGuard guard;
    RefusalCase cases[] = {
        {"gapmid", "gapmid", {}, "gapmid requires 1 input vector.\n"},
        {"gapmean", "gapmean", {}, "gapmean requires 1 input vector.\n"},
        {"plainmid", "plainmid", {}, "plainmid requires 1 input vector.\n"},
        {"gapmid", "middle", {}, "middle requires 1 input vector.\n"},
        {"gapmean", longName, {}, longName.substr(0, 99)},
        {"gapmid", "gapmid", {str("abc")}, "gapmid requires a full double input.\n"},
        {"gapmean", "gapmean", {numeric(tvINT32_CLASS, 1, 2, {1, 2})},
         "gapmean requires a full double input.\n"},
        {"plainmid", "plainmid", {numeric(tvSINGLE_CLASS, 2, 2, {1, 2, 3, 4})},
         "plainmid requires a full double input.\n"},
        {"gapmid", "gapmid", {sparse(3, 3, {{1, 1, 2.0}})}, "gapmid requires a full double input.\n"},
        {"gapmean", "gapmean", {records({"a"}, {{row({1})}})}, "gapmean requires a full double input.\n"},
        {"plainmid", "plainmid", {cells({row({1})})}, "plainmid requires a full double input.\n"},
    };
    for (RefusalCase &c : cases) {
        // The message must carry the name the call was made under, not the module's: gapmid called
        // as middle says "middle requires".
        Outcome out = callModule(c.module, 1, c.args, {.functionName = c.name});
        EXPECT_TRUE(out.failed) << c.module;
        EXPECT_EQ(out.error, c.error) << c.module;
        EXPECT_EQ(out.printed(), "") << c.module;
    }
}

TEST_F(NanStats, ComplexArgumentIsReadByItsRealParts)
{
    LiveGuard guard;
    // The imaginary parts are 100 so that they would stand out if they entered the result. From
    // the real parts 3, NaN, 1 the median is (1 + 3) * 0.5 = 2, and the mean of 3 and 5 below is
    // 4.
    Outcome mid = callModule("gapmid", 1, {cplx(1, 3, {3, NaN, 1}, {100, 100, 100})});
    ASSERT_FALSE(mid.failed) << mid.error;
    EXPECT_EQ(real(mid.result(0)), (Values{2}));
    Outcome mean = callModule("gapmean", 1, {cplx(1, 2, {3, 5}, {100, 100})});
    ASSERT_FALSE(mean.failed) << mean.error;
    EXPECT_EQ(real(mean.result(0)), (Values{4}));
}

} // namespace
