// pushvar: the doubled argument published in the base workspace under the
// called name followed by "_output".
#include <gtest/gtest.h>

#include <string>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

// The result travels through the base workspace and not through the result slots, so each case
// checks the published variable, its shape and the printed notice.
TEST(Pushvar, PublishesTheDoubledArgument)
{
    // The name is what the module is told it was called as, and variable is the workspace name
    // expected from it. The module loaded is pushvar in each case.
    struct PublishCase {
        std::string name;
        uint64_t m, n;
        Values values;
        std::string variable;
    };
    // A called name of 40 letters is cut to its first 32 before the suffix is added, which makes a
    // variable name of 39 characters.
    std::string longName(40, 'p');
    const PublishCase cases[] = {
        {"pushvar", 1, 3, {1, 2, 3}, "pushvar_output"},
        {"pushvar", 2, 2, {1, -2, 0.5, 1e300}, "pushvar_output"},
        {"pushvar", 0, 0, {}, "pushvar_output"},
        {"pv", 3, 1, {-0.0, 4, 8}, "pv_output"},
        {longName, 1, 1, {7}, longName.substr(0, 32) + "_output"},
    };
    for (const PublishCase &c : cases) {
        LiveGuard guard;
        Outcome out = callModule("pushvar", 1, {mat(c.m, c.n, c.values)}, {.functionName = c.name});
        ASSERT_FALSE(out.failed) << c.name << ": " << out.error;
        // One result is asked for, yet the slot stays null.
        EXPECT_EQ(out.result(0), nullptr) << c.name;
        const tvArray_tag *v = out.variable(c.variable);
        ASSERT_NE(v, nullptr) << c.variable;
        // Exactly one variable may appear, which also rules out a second one under the uncut name.
        EXPECT_EQ(out.variables.size(), 1u);
        EXPECT_EQ(dims(v), (Dims{c.m, c.n}));
        EXPECT_TRUE(tvIsDouble(v) && !tvIsComplex(v));
        Values doubled;
        for (double x : c.values)
            doubled.push_back(2 * x);
        // Doubling is exact for these values, and 2e300 is still finite, so no tolerance is
        // needed. The test cannot see the sign of zero, since -0.0 equals 0.0.
        EXPECT_EQ(real(v), doubled);
        EXPECT_EQ(out.printed(), "\"" + c.variable + "\" is created in the base workspace.\n");
    }
}

TEST(Pushvar, RefusedPutPrintsTheNameAndEndsTheCall)
{
    LiveGuard guard;
    CallOptions refusing;
    // With puts refused, the module must print the name it tried and then end with an error, whose
    // text includes the newline.
    refusing.refusePuts = true;
    Outcome out = callModule("pushvar", 0, {row({1, 2, 3})}, refusing);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.error, "Could not put variable in the base workspace.\n");
    EXPECT_EQ(out.printed(), "Variable pushvar_output\n");
    EXPECT_TRUE(out.variables.empty());
}

// libtek holds every put to the name rule, whatever the caller's sink
// would take: called as "1x", pushvar's variable would be "1x_output".
TEST(Pushvar, ANameOutsideTheRuleIsNotPut)
{
    LiveGuard guard;
    Outcome out = callModule("pushvar", 0, {row({1})}, {.functionName = "1x"});
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.error, "Could not put variable in the base workspace.\n");
    EXPECT_TRUE(out.variables.empty());
}

// The checks run in this order: argument count, result count, real double, then full storage. A
// call with no argument and two results gets the argument message, and text with two results gets
// the result message. The sparse matrix is real double, so it passes the class check and meets the
// last one.
TEST(Pushvar, RefusalsInOrder)
{
    struct RefusalCase {
        const char *label;
        int nlhs;
        std::vector<tvArray> args;
        std::string error;
    };
    LiveGuard guard;
    RefusalCase cases[] = {
        {"no argument", 1, {}, "One input arguments required."},
        {"two arguments", 1, {row({1}), row({2})}, "One input arguments required."},
        {"no argument, two results", 2, {}, "One input arguments required."},
        {"two results", 2, {row({1})}, "Too many output arguments."},
        {"two results, text", 2, {str("a")}, "Too many output arguments."},
        {"complex", 0, {cplx(1, 1, {1}, {2})}, "Input must be real double."},
        {"text", 0, {str("abc")}, "Input must be real double."},
        {"int16", 0, {numeric(tvINT16_CLASS, 1, 2, {1, 2})}, "Input must be real double."},
        {"single", 0, {numeric(tvSINGLE_CLASS, 1, 1, {1})}, "Input must be real double."},
        {"struct", 0, {records({"a"}, {{scalar(1)}})}, "Input must be real double."},
        {"sparse", 0, {sparse(3, 3, {{2, 2, 1.0}})}, "Input must be full, not sparse."},
    };
    for (RefusalCase &c : cases) {
        Outcome out = callModule("pushvar", c.nlhs, c.args);
        EXPECT_TRUE(out.failed) << c.label;
        EXPECT_EQ(out.error, c.error) << c.label;
        // A refused call must leave no trace: nothing put and nothing printed. In
        // RefusedPutPrintsTheNameAndEndsTheCall the failure comes later, so there a line has
        // already been printed.
        EXPECT_TRUE(out.variables.empty()) << c.label;
        EXPECT_EQ(out.printed(), "") << c.label;
    }
}

} // namespace
