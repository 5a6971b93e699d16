// Values and host arrays convert into each other without loss: class,
// shape, complexity, sparse storage, fields and cells.
#include <gtest/gtest.h>

#include "runtime/bridge/bridge.h"
#include "runtime/lang/error.h"
#include "runtime/lang/session.h"
#include "runtime/tv/tvhost.h"

namespace {

// A session that discards its output, used to make values from expressions of the language.
struct Quiet {
    lang::Session session;
    Quiet()
    {
        session.setOutput([](std::string_view) {});
    }
    // The added semicolon suppresses display. The result is a copy, while v itself stays in the
    // session for later expressions to compare with.
    lang::Value value(const std::string &expr)
    {
        EXPECT_TRUE(session.eval("v = " + expr + ";")) << expr << ": " << session.lastError();
        return *session.getVariable("v");
    }
};

TEST(HostBridge, EveryClassComesBackAsItWent)
{
    // The list aims at what a conversion could lose: the limits of int8, a 2^60 beyond 32 bits, a
    // third dimension, the 0 by 3 shape of an empty matrix, nested and empty containers, and
    // sparse matrices that are complex or have no entries at all.
    const char *exprs[] = {"3",
                           "[1 2; 3 4]",
                           "1 + 2i",
                           "[1+2i; 3]",
                           "single([1.5 -2])",
                           "int8([-128 127])",
                           "uint16(65535)",
                           "int32([-5; 6])",
                           "uint64(2^60)",
                           "logical([1 0 1])",
                           "'text'",
                           "['ab'; 'cd']",
                           "zeros(2, 3, 2)",
                           "[]",
                           "zeros(0, 3)",
                           "{1, 'a'; [1 2], {}}",
                           "struct('a', {1, 'x'}, 'b', 2)",
                           "struct()",
                           "sparse([1 0; 0 2.5])",
                           "sparse([1+1i 0; 0 2])",
                           "sparse(3, 2)"};
    for (const char *e : exprs) {
        // A new session for each expression, so no v, w or same is left from the one before.
        Quiet q;
        lang::Value v = q.value(e);
        // Counted after v exists, so that only arrays made by the conversion can change the
        // number.
        size_t live = tvLiveArrayCount();
        tvArray a = lang::toHostArray(v);
        EXPECT_STREQ(tvGetClassName(a), v.className()) << e;
        EXPECT_EQ(tvIsSparse(a), v.isSparse()) << e;
        EXPECT_EQ(tvIsComplex(a), v.isComplex()) << e;
        q.session.putVariable("w", lang::fromHostArray(a));
        // Destroyed before the comparison, which therefore reads w with its source array already
        // gone.
        tvDestroyArray(a);
        EXPECT_EQ(tvLiveArrayCount(), live) << e;
        // Class, size, complexity and storage are each asked for separately, so the test does not
        // depend on isequal noticing a difference in them.
        EXPECT_TRUE(q.session.eval("same = isequal(v, w) && strcmp(class(v), class(w)) && isequal(size(v), size(w)) "
                                   "&& isreal(v) == isreal(w) && issparse(v) == issparse(w);"))
            << q.session.lastError();
        EXPECT_TRUE(q.session.getVariable("same")->scalarValue()) << e;
    }
}

TEST(HostBridge, HostArraysHoldTheValuesColumnByColumn)
{
    Quiet q;
    tvArray m = lang::toHostArray(q.value("[1 2; 3 4]"));
    ASSERT_EQ(tvGetM(m), 2u);
    ASSERT_EQ(tvGetN(m), 2u);
    // [1 2; 3 4] is stored as 1, 3, 2, 4, so index 1 holds 3 and index 2 holds 2.
    EXPECT_EQ(tvGetPr(m)[1], 3);
    EXPECT_EQ(tvGetPr(m)[2], 2);
    tvDestroyArray(m);

    tvArray s = lang::toHostArray(q.value("struct('name', 'abc', 'n', 7)"));
    char text[8];
    // Zero means the text fitted. The field still belongs to the struct, so only s is destroyed
    // below.
    EXPECT_EQ(tvGetString_730(tvGetField_730(s, 0, "name"), text, sizeof text), 0);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(tvGetScalar(tvGetField_730(s, 0, "n")), 7);
    tvDestroyArray(s);

    tvArray c = lang::toHostArray(q.value("{[], 'x'}"));
    EXPECT_TRUE(tvIsEmpty(tvGetCell_730(c, 0)));
    EXPECT_TRUE(tvIsChar(tvGetCell_730(c, 1)));
    tvDestroyArray(c);
}

// A function handle has no host array form: it is refused, alone or inside
// a container, and what was made of the container goes.
TEST(HostBridge, AFunctionHandleIsRefusedWithoutLeavingAnArray)
{
    // The handle stands alone, then last in a cell after two convertible elements, then in a cell
    // inside a struct, so a refusal also comes when part of the container has been made.
    for (const char *e : {"@sin", "{1, 'a', @(x) x + 1}", "struct('f', {2, @cos})"}) {
        Quiet q;
        lang::Value v = q.value(e);
        size_t live = tvLiveArrayCount();
        try {
            // Should the conversion wrongly succeed, the array is still destroyed, and the live
            // count below is not upset as well.
            tvDestroyArray(lang::toHostArray(v));
            ADD_FAILURE() << e << " was converted";
        } catch (const lang::Error &error) {
            EXPECT_STREQ(error.what(), "A function handle cannot be passed to a module.") << e;
        }
        EXPECT_EQ(tvLiveArrayCount(), live) << e;
    }
}

// With no array to take a class or shape from, the result is an empty double.
TEST(HostBridge, ANullArrayIsTheEmptyValue)
{
    lang::Value v = lang::fromHostArray(nullptr);
    EXPECT_TRUE(v.isEmpty());
    EXPECT_TRUE(v.isDouble());
}

}  // namespace
