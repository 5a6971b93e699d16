// Signature rendering: the texts of the four syntaxes, the size each
// reports, and the -1/-2 protocol.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "render.h"

namespace {

struct ParamSpec {
    const char *name;
    uint16_t type;
    uint16_t flags;
    int32_t depth;
};

// A member with its parameter records, linked in place.
struct TestMember {
    MemberInfo member{};
    // Owns the records that member.params and each next pointer refer to. Copying a TestMember
    // would leave the copy's pointers aimed at the original's vector, so build one in place and
    // pass it by reference.
    std::vector<ParamInfo> params;
};

// Refills t from scratch, so a test may call it repeatedly on one TestMember. The vector gets its
// full size before any address is taken; growing it afterwards could move the records and leave
// the links dangling. Names are copied with strcpy, so a name must fit the record's fixed array
// along with its terminator.
void buildMember(TestMember &t, const char *name, uint16_t returnType, int32_t returnDepth,
                 const std::vector<ParamSpec> &specs)
{
    t.member = MemberInfo{};
    strcpy(t.member.name, name);
    t.member.returnType = returnType;
    t.member.returnPointerDepth = returnDepth;
    t.member.paramCount = (int32_t)specs.size();
    t.params.assign(specs.size(), ParamInfo{});
    for (size_t i = 0; i < specs.size(); ++i) {
        strcpy(t.params[i].name, specs[i].name);
        t.params[i].type = specs[i].type;
        t.params[i].flags = specs[i].flags;
        t.params[i].pointerDepth = specs[i].depth;
        // With three specs the links run 0 to 1, 1 to 2, and 2 to null. The null end matters
        // because paramCount may claim more parameters than the list holds.
        t.params[i].next = i + 1 < specs.size() ? &t.params[i + 1] : nullptr;
    }
    t.member.params = specs.empty() ? nullptr : &t.params[0];
}

// These are constants, so an expression such as FIN | FOUT, although promoted to int, is still a
// constant expression and can initialise a uint16_t field inside braces without being rejected as
// narrowing.
const uint16_t FIN = PARAMFLAG_FIN, FOUT = PARAMFLAG_FOUT, FRETVAL = PARAMFLAG_FRETVAL;

struct MemberSpec {
    const char *name;
    uint16_t returnType;
    int32_t returnDepth;
    std::vector<ParamSpec> params;
};

// In the SIGNATURE_T text nargout disappears, result stands only in the bracketed outputs although
// it is also an input, and input alone remains in the parentheses. The other three syntaxes keep
// all the parameters in declared order.
const MemberSpec solve = {"Solve", VT_VOID, 0,
                          {{"nargout", VT_I4, FIN, 0},
                           {"result", VT_VARIANT, FIN | FOUT, 1},
                           {"input", VT_VARIANT, FIN, 0}}};
const MemberSpec area = {"Area", VT_R8, 0, {{"width", VT_R8, FIN, 0}}};
// The retval parameter stays an ordinary argument in the IDL, C and VB texts and does not replace
// the return type. The VB text has no closing As clause because VT_HRESULT has no VB name.
const MemberSpec fetch = {"Fetch", VT_HRESULT, 0,
                          {{"key", VT_BSTR, FIN, 0}, {"value", VT_VARIANT, FOUT | FRETVAL, 1}}};
const MemberSpec reset = {"Reset", VT_VOID, 0, {}};
// With no input left to list, the SIGNATURE_T text drops the parentheses altogether instead of
// printing an empty pair.
const MemberSpec peek = {"Peek", VT_I4, 0, {{"value", VT_I4, FOUT, 0}}};

struct RenderCase {
    const MemberSpec *member;
    int style;
    const char *text;
    // Bytes reported when there is no room. This is an estimate made from the names, not the text
    // length plus one: "HRESULT Reset ()" takes 17 bytes with its terminator, yet 39 are asked
    // for.
    uint64_t sizeNeeded;
};

// The sizes follow a fixed part plus the member name, then a fixed part plus the name for each
// parameter. The fixed parts are 34 and 67 for IDL, 34 and 35 for C, 46 and 38 for VB, 13 and 2
// for SIGNATURE_T. Solve in SIGNATURE_T gives 13+5, then 9 for nargout, 8 for result and 7 for
// input, 42 in total, so nargout is counted even though it is not printed.
const RenderCase workedExamples[] = {
    {&solve, SIGNATURE_IDL,
     "HRESULT Solve ([in] long nargout, [in,out] VARIANT* result, [in] VARIANT input)", 258},
    {&solve, SIGNATURE_T, "function [result] = Solve(input)", 42},
    {&solve, SIGNATURE_C, "HRESULT Solve (long nargout, VARIANT* result, VARIANT input)", 162},
    {&solve, SIGNATURE_VB, "Sub Solve(nargout As Long, result As Variant, input As Variant)", 183},
    {&area, SIGNATURE_IDL, "double Area ([in] double width)", 110},
    {&area, SIGNATURE_T, "function Area(width)", 24},
    {&area, SIGNATURE_C, "double Area (double width)", 78},
    {&area, SIGNATURE_VB, "Function Area(width As Double) As Double", 93},
    {&fetch, SIGNATURE_IDL, "HRESULT Fetch ([in] BSTR key, [out,retval] VARIANT* value)", 181},
    {&fetch, SIGNATURE_T, "function [value] = Fetch(key)", 30},
    {&fetch, SIGNATURE_C, "HRESULT Fetch (BSTR key, VARIANT* value)", 117},
    {&fetch, SIGNATURE_VB, "Function Fetch(key As String, value As Variant)", 135},
    {&reset, SIGNATURE_IDL, "HRESULT Reset ()", 39},
    {&reset, SIGNATURE_T, "function Reset", 18},
    {&reset, SIGNATURE_C, "HRESULT Reset ()", 39},
    {&reset, SIGNATURE_VB, "Sub Reset()", 51},
    {&peek, SIGNATURE_T, "function [value] = Peek", 24},
    {&peek, SIGNATURE_IDL, "long Peek ([out] long value)", 110},
};

// Puts each case through three calls: a size query without a buffer, a buffer one byte below the
// reported size, and one of exactly that size. A change to an estimate therefore has to be matched
// in the table even if the text stays the same.
TEST(Render, WorkedExamplesWithExactAndShortBuffers)
{
    for (const RenderCase &c : workedExamples) {
        SCOPED_TRACE(std::string(c.member->name) + " style " + std::to_string(c.style));
        TestMember t;
        buildMember(t, c.member->name, c.member->returnType, c.member->returnDepth,
                    c.member->params);

        // A large incoming size shows that the null buffer alone causes the RENDER_NEEDS_ROOM
        // answer, and that the value passed in is overwritten.
        uint64_t size = 12345;
        EXPECT_EQ(renderSignature(&t.member, c.style, nullptr, &size), RENDER_NEEDS_ROOM);
        EXPECT_EQ(size, c.sizeNeeded);

        // The refusal depends on the reported size, not on the real text: "HRESULT Reset ()" would
        // fit easily in these 38 bytes, but is still turned down. The whole buffer must keep its
        // filler, so nothing may be written before the size check.
        std::vector<char> shortBuffer(c.sizeNeeded - 1, '#');
        size = shortBuffer.size();
        EXPECT_EQ(renderSignature(&t.member, c.style, shortBuffer.data(), &size),
                  RENDER_NEEDS_ROOM);
        EXPECT_EQ(size, c.sizeNeeded);
        EXPECT_EQ(std::string(shortBuffer.begin(), shortBuffer.end()),
                  std::string(shortBuffer.size(), '#'));

        std::vector<char> exact(c.sizeNeeded, '#');
        size = exact.size();
        // Success returns the text length without the terminator, 16 for Reset in IDL, and not the
        // 39 bytes that were required.
        int64_t length = renderSignature(&t.member, c.style, exact.data(), &size);
        EXPECT_EQ(length, (int64_t)strlen(c.text));
        EXPECT_STREQ(exact.data(), c.text);
    }
}

// One member given inline with one expected text. The cases pin down odd spots: plain void prints
// as HRESULT in IDL and C, but void at depth 1 prints as void*; a type without a name leaves its
// separating space, as in "( data)"; a parameter without flags leaves a space in IDL and is absent
// from SIGNATURE_T; and nargout is hidden there only as an input, since as an output it appears in
// the brackets.
struct EdgeCase {
    MemberSpec member;
    int style;
    const char *text;
};

// Texts only: sizes follow the same protocol checked above.
const EdgeCase edgeCases[] = {
    {{"Raw", VT_VOID, 1, {}}, SIGNATURE_IDL, "void* Raw ()"},
    {{"Raw", VT_VOID, 1, {}}, SIGNATURE_C, "void* Raw ()"},
    {{"Raw", VT_VOID, 1, {}}, SIGNATURE_VB, "Sub Raw()"},
    {{"Go", VT_HRESULT, 0, {}}, SIGNATURE_IDL, "HRESULT Go ()"},
    {{"Go", VT_HRESULT, 0, {}}, SIGNATURE_VB, "Function Go()"},
    {{"Put", VT_VOID, 0, {{"data", VT_USERDEFINED, FIN, 0}}}, SIGNATURE_IDL,
     "HRESULT Put ([in]  data)"},
    {{"Put", VT_VOID, 0, {{"data", VT_USERDEFINED, FIN, 0}}}, SIGNATURE_C, "HRESULT Put ( data)"},
    {{"Put", VT_VOID, 0, {{"data", VT_USERDEFINED, FIN, 0}}}, SIGNATURE_VB, "Sub Put(data)"},
    {{"Put", VT_VOID, 0, {{"data", VT_USERDEFINED, FIN, 1}}}, SIGNATURE_IDL,
     "HRESULT Put ([in] * data)"},
    {{"Put", VT_VOID, 0, {{"data", VT_USERDEFINED, FIN, 1}}}, SIGNATURE_C, "HRESULT Put (* data)"},
    {{"Size", VT_VOID, 0, {{"x", VT_I4, FIN, 0}, {"count", VT_I4, 0, 0}}}, SIGNATURE_IDL,
     "HRESULT Size ([in] long x,  long count)"},
    {{"Size", VT_VOID, 0, {{"count", VT_I4, 0, 0}}}, SIGNATURE_T, "function Size"},
    {{"Run", VT_VOID, 0, {{"nargout", VT_I4, FIN, 0}, {"a", VT_R8, FIN, 0}}}, SIGNATURE_T,
     "function Run(a)"},
    {{"Run", VT_VOID, 0, {{"nargout", VT_I4, FIN, 0}}}, SIGNATURE_VB, "Sub Run(nargout As Long)"},
    {{"Run", VT_VOID, 0, {{"nargout", VT_I4, FOUT, 0}}}, SIGNATURE_T, "function [nargout] = Run"},
    {{"Mix", VT_BOOL, 0, {{"a", VT_CY, FIN, 0}, {"b", VT_UI4, FOUT, 2}}}, SIGNATURE_VB,
     "Function Mix(a, b) As Boolean"},
    {{"Mix", VT_BOOL, 0, {{"a", VT_CY, FIN, 0}, {"b", VT_UI4, FOUT, 2}}}, SIGNATURE_C,
     "VARIANT_BOOL Mix (CY a, unsigned long** b)"},
};

TEST(Render, EdgeTexts)
{
    for (const EdgeCase &c : edgeCases) {
        SCOPED_TRACE(std::string(c.member.name) + " style " + std::to_string(c.style));
        TestMember t;
        buildMember(t, c.member.name, c.member.returnType, c.member.returnDepth,
                    c.member.params);
        char buffer[512];
        // Set again for every case, because the size argument is also written by the renderer.
        uint64_t size = sizeof buffer;
        EXPECT_EQ(renderSignature(&t.member, c.style, buffer, &size), (int64_t)strlen(c.text));
        EXPECT_STREQ(buffer, c.text);
    }
}

// A null member, a null size and a style outside the known ones all give RENDER_MISSING_ARGUMENT.
// A null buffer is different: it counts as a size query and gives RENDER_NEEDS_ROOM.
TEST(Render, MissingArgumentsAndUnknownStyles)
{
    TestMember t;
    buildMember(t, reset.name, reset.returnType, 0, {});
    char buffer[64];
    uint64_t size = sizeof buffer;
    EXPECT_EQ(renderSignature(nullptr, SIGNATURE_IDL, buffer, &size), RENDER_MISSING_ARGUMENT);
    EXPECT_EQ(renderSignature(&t.member, SIGNATURE_IDL, buffer, nullptr),
              RENDER_MISSING_ARGUMENT);
    EXPECT_EQ(renderSignature(&t.member, -1, buffer, &size), RENDER_MISSING_ARGUMENT);
    EXPECT_EQ(renderSignature(&t.member, 4, buffer, &size), RENDER_MISSING_ARGUMENT);
    // The rejected calls that were handed this variable must not have stored anything in it.
    EXPECT_EQ(size, sizeof buffer);
}

// The parameter walk stops at the count or at the end of the list, whichever comes first. With two
// linked records, a count of 1 prints one, 5 prints both without running past the null link, and
// -3 prints none.
TEST(Render, ParameterCountBoundsTheWalk)
{
    TestMember t;
    buildMember(t, "Two", VT_VOID, 0, {{"a", VT_I4, FIN, 0}, {"b", VT_I4, FIN, 0}});
    char buffer[512];
    struct {
        int32_t paramCount;
        const char *vb;
    } cases[] = {{1, "Sub Two(a As Long)"}, {5, "Sub Two(a As Long, b As Long)"}, {-3, "Sub Two()"}};
    for (const auto &c : cases) {
        t.member.paramCount = c.paramCount;
        uint64_t size = sizeof buffer;
        EXPECT_EQ(renderVb(&t.member, buffer, &size), (int64_t)strlen(c.vb));
        EXPECT_STREQ(buffer, c.vb);
    }
}

// A type text of 32 characters or more does not fit the 32-byte scratch:
// the typed syntaxes give 0 (no text) whatever the buffer, never -2; the
// others still render.
TEST(Render, TypeTextTooLongForScratch)
{
    TestMember t;
    // "unsigned short" has 14 characters and 18 stars bring it to 32, which with the terminator
    // needs 33 bytes, one more than the scratch holds.
    buildMember(t, "Deep", VT_VOID, 0, {{"p", VT_UI2, FIN, 18}});
    char buffer[4096];
    memset(buffer, '#', sizeof buffer);
    for (int style : {SIGNATURE_IDL, SIGNATURE_C}) {
        uint64_t size = sizeof buffer;
        EXPECT_EQ(renderSignature(&t.member, style, buffer, &size), 0);
        // The type text is built before the buffer is considered, so even a size query answers 0
        // here. A caller that loops until RENDER_NEEDS_ROOM stops appearing must treat 0 as having
        // no text.
        EXPECT_EQ(renderSignature(&t.member, style, nullptr, &size), 0);
        EXPECT_EQ(buffer[0], '#');
    }
    uint64_t size = sizeof buffer;
    // These two syntaxes never print pointer stars, so the depth cannot overflow anything.
    EXPECT_GT(renderSignature(&t.member, SIGNATURE_T, buffer, &size), 0);
    size = sizeof buffer;
    EXPECT_GT(renderSignature(&t.member, SIGNATURE_VB, buffer, &size), 0);

    // The same overflow, now in the return type with no parameters at all.
    buildMember(t, "Deep", VT_UI2, 18, {});
    size = sizeof buffer;
    EXPECT_EQ(renderIdl(&t.member, buffer, &size), 0);
}

// The longest type text that fits (31 characters) on a member without
// parameters is longer than the per-syntax estimate: the size reported
// grows to the text so that the buffer is never overrun.
TEST(Render, LongestTypeTextStillFits)
{
    TestMember t;
    // One star fewer: 14+17 is 31 characters, exactly 32 bytes with the terminator. The full text
    // has 36 characters and needs 37 bytes, while the usual estimate would be 34 plus 1 for the
    // name, only 35.
    buildMember(t, "F", VT_UI2, 17, {});
    const char *text = "unsigned short***************** F ()";
    for (int style : {SIGNATURE_IDL, SIGNATURE_C}) {
        uint64_t size = 0;
        ASSERT_EQ(renderSignature(&t.member, style, nullptr, &size), RENDER_NEEDS_ROOM);
        EXPECT_EQ(size, strlen(text) + 1);
        std::vector<char> shortBuffer(size - 1, '#');
        uint64_t shortSize = shortBuffer.size();
        EXPECT_EQ(renderSignature(&t.member, style, shortBuffer.data(), &shortSize),
                  RENDER_NEEDS_ROOM);
        // Eight spare bytes follow the declared size of 37, so a write past the terminator would
        // show at index 37 instead of corrupting memory.
        std::vector<char> exact(size + 8, '#');
        EXPECT_EQ(renderSignature(&t.member, style, exact.data(), &size),
                  (int64_t)strlen(text));
        EXPECT_STREQ(exact.data(), text);
        EXPECT_EQ(exact[strlen(text) + 1], '#');
    }
}

// Unnamed types succeed with an empty text instead of failing. Stars are added per level of depth,
// a negative depth adds none, and the interface pointer types already carry one star at depth 0.
// The VB names take no depth, so VT_BSTR at depth 2 is still String.
TEST(Render, TypeNames)
{
    struct {
        uint16_t type;
        int32_t depth;
        const char *c;
        const char *vb;
    } cases[] = {
        {VT_I2, 0, "short", "Integer"},       {VT_I4, 1, "long*", "Long"},
        {VT_R4, 0, "float", "Single"},        {VT_R8, 0, "double", "Double"},
        {VT_CY, 0, "CY", ""},                 {VT_DATE, 0, "DATE", "Date"},
        {VT_BSTR, 2, "BSTR**", "String"},     {VT_DISPATCH, 0, "IDispatch*", "Object"},
        {VT_ERROR, 0, "SCODE", "Long"},       {VT_BOOL, 0, "VARIANT_BOOL", "Boolean"},
        {VT_VARIANT, 0, "VARIANT", "Variant"}, {VT_UNKNOWN, 0, "IUnknown*", "Unknown"},
        {VT_DECIMAL, 0, "DECIMAL", ""},       {VT_I1, 0, "char", ""},
        {VT_UI1, 0, "unsigned char", "Byte"}, {VT_UI2, 0, "unsigned short", ""},
        {VT_UI4, 0, "unsigned long", ""},     {VT_INT, 0, "int", "Long"},
        {VT_UINT, 0, "unsigned int", ""},     {VT_VOID, 0, "void", ""},
        {VT_HRESULT, 0, "HRESULT", ""},       {VT_EMPTY, 0, "", ""},
        {15, 0, "", ""},                      {VT_I8, 0, "", ""},
        {VT_UI8, 0, "", ""},                  {VT_SAFEARRAY, 0, "", ""},
        {VT_USERDEFINED, 1, "*", ""},         {VT_LPWSTR, 0, "", ""},
        {VT_I4, -2, "long", "Long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        char out[64] = "#";
        uint64_t size = sizeof out;
        EXPECT_EQ(cTypeName(c.type, c.depth, out, &size), 0);
        EXPECT_STREQ(out, c.c);
        size = sizeof out;
        EXPECT_EQ(vbTypeName(c.type, out, &size), 0);
        EXPECT_STREQ(out, c.vb);
    }
}

// These helpers return 0 on success, not a length, and report the exact size including the
// terminator. Unlike renderSignature, they treat a null output buffer as a missing argument, not
// as a size query.
TEST(Render, TextRoutineSizeProtocol)
{
    char out[16];
    memset(out, '#', sizeof out);
    uint64_t size = 8; // "double**" needs 9
    EXPECT_EQ(cTypeName(VT_R8, 2, out, &size), RENDER_NEEDS_ROOM);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(out[0], '#');
    // Works without resetting size, because the refused call has just raised it from 8 to 9.
    EXPECT_EQ(cTypeName(VT_R8, 2, out, &size), 0);
    EXPECT_STREQ(out, "double**");
    EXPECT_EQ(cTypeName(VT_R8, 0, nullptr, &size), RENDER_MISSING_ARGUMENT);
    EXPECT_EQ(cTypeName(VT_R8, 0, out, nullptr), RENDER_MISSING_ARGUMENT);

    size = 6; // "Double" needs 7
    EXPECT_EQ(vbTypeName(VT_R8, out, &size), RENDER_NEEDS_ROOM);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(vbTypeName(VT_R8, nullptr, &size), RENDER_MISSING_ARGUMENT);

    int32_t flagsSize = 4; // "[in]" needs 5
    EXPECT_EQ(paramFlagsText(PARAMFLAG_FIN, out, &flagsSize), RENDER_NEEDS_ROOM);
    EXPECT_EQ(flagsSize, 5);
    EXPECT_EQ(paramFlagsText(PARAMFLAG_FIN, out, nullptr), RENDER_MISSING_ARGUMENT);
}

// The in flag decides first: optional then wins over out, so in, out and optional together give
// "[in,optional]". The retval flag shows only beside out and without in. With neither in nor out
// the text is empty, whatever else is set.
TEST(Render, DirectionAttributes)
{
    const uint16_t FOPT = PARAMFLAG_FOPT, FLCID = PARAMFLAG_FLCID, FDEF = PARAMFLAG_FHASDEFAULT;
    struct {
        uint16_t flags;
        const char *text;
    } cases[] = {
        {0, ""},
        {FIN, "[in]"},
        {FIN | FOPT, "[in,optional]"},
        {FIN | FOUT, "[in,out]"},
        {FIN | FOUT | FOPT, "[in,optional]"},
        {FIN | FRETVAL, "[in]"},
        {FIN | FLCID | FDEF, "[in]"},
        {FOUT, "[out]"},
        {FOUT | FRETVAL, "[out,retval]"},
        {FOUT | FOPT, "[out]"},
        {FRETVAL, ""},
        {FLCID, ""},
        {FOPT | FDEF, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        char out[RENDER_SCRATCH_SIZE];
        int32_t size = sizeof out;
        EXPECT_EQ(paramFlagsText(c.flags, out, &size), 0);
        EXPECT_STREQ(out, c.text);
    }
}

} // namespace
