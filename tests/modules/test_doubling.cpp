// onedouble and alldouble: refusals in their order, values, shapes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

// Calls the modules onedouble and alldouble and compares each outcome with a table. Refusals of
// both modules go through expectRefusals: a row holds a bad call and the message it must end with,
// and rows that break two rules at once fix which check comes first. Values run through tables of
// inputs and expected parts, with nlhs 0 and 1, since both must give the same result. The last
// test calls alldouble without callModule, so that it can still read the argument afterwards.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// args is a function and not a list of ready arrays, so a row's arrays are made only when its turn
// comes, after that row's guard is in place.
struct Refusal {
    const char *what;
    std::function<std::vector<tvArray>()> args;
    int nlhs;
    const char *message;
};

// Each row is a call of its own; a failed expectation names the row through the trace and the loop
// goes on. A refusal must also leave no event behind, so a module that reports something before it
// refuses fails here even with the right message.
void expectRefusals(const char *module, const std::vector<Refusal> &cases)
{
    for (const Refusal &c : cases) {
        SCOPED_TRACE(std::string(module) + ": " + c.what);
        LiveGuard guard;
        Outcome out = callModule(module, c.nlhs, c.args());
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.error, c.message);
        EXPECT_TRUE(out.events.empty());
    }
}

// These texts are compared whole, by both tables: tooMany has no full stop where the others have
// one, and adding it here would fail the rows that use it.
const char *const oneInput = "One input required.";
const char *const tooMany = "Too many output arguments";
const char *const notScalar = "Input must be a scalar.";
const char *const notReal = "Input must be noncomplex.";
const char *const notDouble = "Input must be a double.";
const char *const notFull = "Input must be a full (not sparse) double.";

// The rows with two faults fix the order. Two arguments with two results report the input count,
// so inputs are counted before outputs; a complex 1x2 reports its shape, so shape comes before
// complexity; a complex int16 scalar reports complexity, so that comes before class. A row with
// one fault shows only that the check exists.
TEST(Onedouble, RefusesInTheOrderOfItsChecks)
{
    expectRefusals("onedouble", {
        {"no argument", [] { return std::vector<tvArray>{}; }, 1, oneInput},
        {"two arguments, two results", [] { return std::vector<tvArray>{scalar(1), scalar(2)}; }, 2, oneInput},
        {"two results", [] { return std::vector<tvArray>{scalar(1)}; }, 2, tooMany},
        {"empty", [] { return std::vector<tvArray>{empty(0, 0)}; }, 1, notScalar},
        {"1x0", [] { return std::vector<tvArray>{empty(1, 0)}; }, 1, notScalar},
        {"1x2", [] { return std::vector<tvArray>{row({1, 2})}; }, 1, notScalar},
        {"1x1x2", [] { return std::vector<tvArray>{nd({1, 1, 2}, {1, 2})}; }, 1, notScalar},
        {"complex 1x2: shape first", [] { return std::vector<tvArray>{cplx(1, 2, {1, 2}, {1, 1})}; }, 1, notScalar},
        {"int8 1x2: shape first", [] { return std::vector<tvArray>{numeric(tvINT8_CLASS, 1, 2, {1, 2})}; }, 1, notScalar},
        {"complex scalar", [] { return std::vector<tvArray>{cplx(1, 1, {1}, {2})}; }, 1, notReal},
        {"complex int16 scalar", [] { return std::vector<tvArray>{numeric(tvINT16_CLASS, 1, 1, {1}, {2})}; }, 1, notReal},
        {"int8 scalar", [] { return std::vector<tvArray>{numeric(tvINT8_CLASS, 1, 1, {3})}; }, 1, notDouble},
        {"single scalar", [] { return std::vector<tvArray>{numeric(tvSINGLE_CLASS, 1, 1, {3})}; }, 1, notDouble},
        {"character", [] { return std::vector<tvArray>{str("a")}; }, 1, notDouble},
        {"logical", [] { return std::vector<tvArray>{logical(1, 1, {true})}; }, 1, notDouble},
        {"struct", [] { return std::vector<tvArray>{records({"a"}, {{scalar(1)}})}; }, 1, notDouble},
        {"cell", [] { return std::vector<tvArray>{cells({scalar(1)})}; }, 1, notDouble},
        {"sparse scalar", [] { return std::vector<tvArray>{sparse(1, 1, {{0, 0, 3}})}; }, 1, notFull},
    });
}

TEST(Onedouble, DoublesARealScalar)
{
    struct Case {
        double in, out;
    };
    // The edges of the number range: zero keeps its sign, DBL_MAX overflows to infinity instead of
    // being refused, and the smallest subnormal doubles exactly.
    const Case cases[] = {{3, 6},        {-0.5, -1},   {0, 0},       {-0.0, -0.0},
                          {inf, inf},    {-inf, -inf}, {nan, nan},   {DBL_MAX, inf},
                          {DBL_TRUE_MIN, 2 * DBL_TRUE_MIN}};
    for (const Case &c : cases) {
        for (int nlhs : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.in << " nlhs " << nlhs);
            LiveGuard guard;
            Outcome out = callModule("onedouble", nlhs, {scalar(c.in)});
            ASSERT_FALSE(out.failed) << out.error;
            ASSERT_EQ(out.results.size(), 1u);
            const tvArray_tag *r = out.result(0);
            ASSERT_NE(r, nullptr) << "slot 0 is assigned also for no results";
            EXPECT_EQ(className(r), "double");
            EXPECT_EQ(dims(r), (Dims{1, 1}));
            EXPECT_FALSE(tvIsComplex(r));
            // The row with NaN needs a comparison that takes NaN as equal to NaN, which == on the
            // values would not.
            EXPECT_TRUE(sameValues(real(r), {c.out}));
            EXPECT_TRUE(out.events.empty());
        }
    }
}

// There is no shape or complexity refusal here: a complex single is turned away for its class, and
// so is an empty uint8, although it has no element to double.
TEST(Alldouble, RefusesInTheOrderOfItsChecks)
{
    expectRefusals("alldouble", {
        {"no argument", [] { return std::vector<tvArray>{}; }, 1, oneInput},
        {"two arguments, two results", [] { return std::vector<tvArray>{row({1}), row({2})}; }, 2, oneInput},
        {"two results", [] { return std::vector<tvArray>{row({1, 2})}; }, 2, tooMany},
        {"text", [] { return std::vector<tvArray>{str("abc")}; }, 1, notDouble},
        {"int32", [] { return std::vector<tvArray>{numeric(tvINT32_CLASS, 1, 2, {1, 2})}; }, 1, notDouble},
        {"uint8 empty", [] { return std::vector<tvArray>{empty(0, 0, tvUINT8_CLASS)}; }, 1, notDouble},
        {"logical", [] { return std::vector<tvArray>{logical(1, 2, {true, false})}; }, 1, notDouble},
        {"complex single", [] { return std::vector<tvArray>{numeric(tvSINGLE_CLASS, 1, 1, {1}, {1})}; }, 1, notDouble},
        {"struct", [] { return std::vector<tvArray>{records({"a"}, {{scalar(1)}})}; }, 1, notDouble},
        {"cell", [] { return std::vector<tvArray>{cells({})}; }, 1, notDouble},
        {"sparse", [] { return std::vector<tvArray>{sparse(1000, 1000, {{5, 7, 1}})}; }, 1, notFull},
        {"complex sparse", [] { return std::vector<tvArray>{sparse(2, 2, {{0, 0, 1, 1}}, true)}; }, 1, notFull},
    });
}

TEST(Alldouble, DoublesEveryElementIntoAComplexArray)
{
    struct Case {
        const char *what;
        std::function<tvArray()> in;
        Dims dims;
        Values re, im;
    };
    // Values are listed column by column, as they are stored: the matrix with rows 1 2 and 3 4 is
    // written 1, 3, 2, 4 and must come back as 2, 6, 4, 8. Dimensions after the first are folded
    // into the columns, so 2x2x2 gives 2 x (2 * 2) = 2x4 with its eight values in the same order.
    const Case cases[] = {
        {"2x2 real: imaginary part stays zero", [] { return mat(2, 2, {1, 3, 2, 4}); }, {2, 2}, {2, 6, 4, 8}, {0, 0, 0, 0}},
        {"complex row", [] { return cplx(1, 2, {1, 2}, {1, -3}); }, {1, 2}, {2, 4}, {2, -6}},
        {"infinities and NaN", [] { return cplx(3, 1, {inf, -inf, nan}, {nan, 1, -inf}); }, {3, 1}, {inf, -inf, nan}, {nan, 2, -inf}},
        {"real column", [] { return col({-0.0, 0.25, DBL_MAX}); }, {3, 1}, {-0.0, 0.5, inf}, {0, 0, 0}},
        {"scalar", [] { return scalar(21); }, {1, 1}, {42}, {0}},
        {"0x0", [] { return empty(0, 0); }, {0, 0}, {}, {}},
        {"0x5", [] { return empty(0, 5); }, {0, 5}, {}, {}},
        {"1x0", [] { return empty(1, 0); }, {1, 0}, {}, {}},
        {"complex 0x3", [] { return cplx(0, 3, {}, {}); }, {0, 3}, {}, {}},
        {"2x2x2 comes back as rows x columns", [] { return nd({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}); }, {2, 4},
         {2, 4, 6, 8, 10, 12, 14, 16}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        for (int nlhs : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", nlhs " << nlhs);
            LiveGuard guard;
            Outcome out = callModule("alldouble", nlhs, {c.in()});
            ASSERT_FALSE(out.failed) << out.error;
            const tvArray_tag *r = out.result(0);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(className(r), "double");
            // The result is complex for real input too. For the empty rows both value lists are
            // empty, so class, this flag and the dimensions are what those rows really test.
            EXPECT_TRUE(tvIsComplex(r));
            EXPECT_FALSE(tvIsSparse(r));
            EXPECT_EQ(dims(r), c.dims);
            EXPECT_TRUE(sameValues(real(r), c.re)) << testing::PrintToString(real(r));
            EXPECT_TRUE(sameValues(imag(r), c.im)) << testing::PrintToString(imag(r));
            EXPECT_TRUE(out.events.empty());
        }
    }
}

TEST(Alldouble, LeavesItsArgumentUntouched)
{
    LiveGuard guard;
    tek::Module module(modulePath("alldouble"));
    Owned arg = own(cplx(1, 2, {1, 2}, {3, 4}));
    RecordingSink sink;
    // The call gets a plain pointer while arg keeps the array, so its values can be read once the
    // module is done.
    tek::CallResult r = tek::call(module, "alldouble", 1, {arg.get()}, sink);
    ASSERT_FALSE(r.failed) << r.error;
    Owned result(r.results[0]);
    // Doubling in place would show here as 2, 4 and 6, 8.
    EXPECT_EQ(real(arg.get()), (Values{1, 2}));
    EXPECT_EQ(imag(arg.get()), (Values{3, 4}));
}

} // namespace
