// The typesurvey module through the host's call path: argument checks and
// their messages, the version selectors as the module converts them, and
// the result struct against libraries registered by the test.
#include <gtest/gtest.h>

#include <malloc.h>
#include <math.h>

#include <string>
#include <vector>

#include "registration.h"
#include "support/fixture_ids.h"
#include "support/fixture_registry.h"
#include "support/fresh_ids.h"
#include "tests/support/modcall.h"

using namespace ts;

namespace {

const char *const sheet = "{5D003098-3D6B-11D5-B155-00D0B7BA7544}";
const char *const object = "{4D7FBA78-6F88-46EF-ACB6-04B777D7D034}";

// The complete texts with their line ends, since the tests compare everything printed and not just
// a part of it.
const char *const firstArgument = "Error: First input argument must be a string ([1XN] char array)\n";
const char *const secondScalar = "Error: Second input argument must be numeric scalar\n";
const char *const secondInteger = "Error: Could not get integer data from second argument\n";
const char *const thirdScalar = "Error: Third input argument must be numeric scalar\n";
const char *const thirdInteger = "Error: Could not get integer data from third argument\n";
const char *const nothingFound = "No component information found\n";

void addClass(RegistryGuard &guard, const std::string &viProgId, const std::string &libid,
              const char *category)
{
    // The class names version 1.0 whatever keys its library has, so a test that expects 2.0 or 2.1
    // relies on the selector alone.
    std::string clsid = freshId(), progId = viProgId + ".1";
    ClassEntry entry = {clsid.c_str(), "Entry class", "C:\\samples\\entry.dll", progId.c_str(),
                        viProgId.c_str(), libid.c_str(), "1.0"};
    // A failed ASSERT leaves only this helper; the calling test carries on and is reported as
    // failed.
    ASSERT_TRUE(registerClass(guard, entry));
    ASSERT_TRUE(registerClassCategory(guard, clsid.c_str(), category));
}

// The survey_empty fixture under another identifier: a library that loads.
void addEmptyLibrary(RegistryGuard &guard, const std::string &libid, const std::string &key,
                     const std::string &description)
{
    // Every library made here shares one file, whose own version is 4.2. Which registry key was
    // selected therefore shows only in the description.
    std::string path = fixtureTypeLibPath("survey_empty");
    ASSERT_TRUE(registerTypeLib(guard, libid.c_str(), key.c_str(), description.c_str(),
                                path.c_str()));
}

const tvArray_tag *field(const tvArray_tag *s, uint64_t index, const char *name)
{
    return tvGetField_730(s, index, name);
}

std::string fieldText(const tvArray_tag *s, uint64_t index, const char *name)
{
    return text(field(s, index, name));
}

std::vector<std::string> fieldNames(const tvArray_tag *s)
{
    // Kept in field number order, so comparisons with this list check the order of the fields as
    // well as their names.
    std::vector<std::string> names;
    for (int i = 0; i < tvGetNumberOfFields(s); ++i)
        names.push_back(tvGetFieldNameByNumber(s, i));
    return names;
}

// A field that was never set keeps what a new struct gives its fields.
bool isUnset(const tvArray_tag *value)
{
    // Builds a 1x1 struct with one untouched field and compares against that, so the tests needn't
    // assume whether an unset field reads as null or as an empty array. If it reads as null, the
    // value must be null; otherwise class and dimensions must agree.
    const char *names[] = {"f"};
    tvArray fresh = tvCreateStructMatrix_730(1, 1, 1, names);
    const tvArray_tag *unset = tvGetField_730(fresh, 0, "f");
    bool same = unset ? value && className(value) == className(unset) &&
                            dims(value) == dims(unset)
                      : value == nullptr;
    // The comparison has to be finished first, because the untouched field was read from this
    // struct.
    tvDestroyArray(fresh);
    return same;
}

void expectEmptyResult(const Outcome &out, const std::string &printed)
{
    // Bad arguments and an empty search end the same way: the call itself succeeds, a message is
    // printed and the result is a 0x0 double. The message is what tells the cases apart.
    EXPECT_FALSE(out.failed) << out.error;
    EXPECT_EQ(out.printed(), printed);
    ASSERT_NE(out.result(0), nullptr);
    EXPECT_EQ(className(out.result(0)), "double");
    EXPECT_EQ(dims(out.result(0)), (Dims{0, 0}));
}

TEST(Entry, NoResultRequested)
{
    // The first argument is numeric and so wrong as well. Seeing only the message about the output
    // shows that this check comes before those on the arguments.
    for (int nlhs : {0, -1}) {
        LiveGuard guard;
        Outcome out = callModule("typesurvey", nlhs, {scalar(1), str("x")});
        EXPECT_FALSE(out.failed);
        EXPECT_EQ(out.printed(), "Error: Must supply at least one output argument\n");
        EXPECT_EQ(out.result(0), nullptr);
    }
}

// The arguments are a function and not ready-made arrays, so that they are created while the case
// runs, within its LiveGuard, and not during static initialisation.
struct ArgumentCase {
    const char *what;
    std::vector<tvArray> (*arguments)();
    const char *printed;
};

// Rows about a later argument give valid earlier ones, so that its check is reached. A 1x0 char
// array passes as a filter but matches nothing, while 0x0 is refused. Logical, char and non-scalar
// selectors fail the scalar check; int64, uint64 and sparse ones pass it and then fail the
// conversion to an integer. A fourth argument isn't looked at.
const ArgumentCase argumentCases[] = {
    {"two-row filter", [] { return std::vector<tvArray>{ts::empty(2, 3, tvCHAR_CLASS)}; }, firstArgument},
    {"0x0 filter", [] { return std::vector<tvArray>{ts::empty(0, 0, tvCHAR_CLASS)}; }, firstArgument},
    {"numeric filter", [] { return std::vector<tvArray>{scalar(1)}; }, firstArgument},
    {"cell filter", [] { return std::vector<tvArray>{cells({str("a")})}; }, firstArgument},
    {"1x0 filter", [] { return std::vector<tvArray>{ts::empty(1, 0, tvCHAR_CLASS)}; }, nothingFound},
    {"logical major", [] { return std::vector<tvArray>{str("NoSuchPrefix"), logical(1, 1, {true})}; }, secondScalar},
    {"char major", [] { return std::vector<tvArray>{str("NoSuchPrefix"), str("2")}; }, secondScalar},
    {"1x2 major", [] { return std::vector<tvArray>{str("NoSuchPrefix"), row({1, 2})}; }, secondScalar},
    {"2x1 major", [] { return std::vector<tvArray>{str("NoSuchPrefix"), col({1, 2})}; }, secondScalar},
    {"empty major", [] { return std::vector<tvArray>{str("NoSuchPrefix"), ts::empty(0, 0)}; }, secondScalar},
    {"int64 major", [] { return std::vector<tvArray>{str("NoSuchPrefix"), numeric(tvINT64_CLASS, 1, 1, {2})}; }, secondInteger},
    {"uint64 major", [] { return std::vector<tvArray>{str("NoSuchPrefix"), numeric(tvUINT64_CLASS, 1, 1, {2})}; }, secondInteger},
    {"sparse major", [] { return std::vector<tvArray>{str("NoSuchPrefix"), sparse(1, 1, {{0, 0, 2}})}; }, secondInteger},
    {"logical minor", [] { return std::vector<tvArray>{str("NoSuchPrefix"), scalar(1), logical(1, 1, {false})}; }, thirdScalar},
    {"1x2 minor", [] { return std::vector<tvArray>{str("NoSuchPrefix"), scalar(1), row({1, 2})}; }, thirdScalar},
    {"int64 minor", [] { return std::vector<tvArray>{str("NoSuchPrefix"), scalar(1), numeric(tvINT64_CLASS, 1, 1, {0})}; }, thirdInteger},
    {"fourth ignored", [] { return std::vector<tvArray>{str("NoSuchPrefix"), scalar(1), scalar(0), cells({})}; }, nothingFound},
    {"unmatched filter", [] { return std::vector<tvArray>{str("NoSuchPrefix")}; }, nothingFound},
};

TEST(Entry, ArgumentMessages)
{
    for (const ArgumentCase &c : argumentCases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so each case has a guard of its own that covers both its
        // arguments and its result.
        LiveGuard guard;
        expectEmptyResult(callModule("typesurvey", 1, c.arguments()), c.printed);
    }
}

// The selectors as integerFromScalar converts them, seen through the
// versions that each selects among the keys 1.0, 2.0 and 2.1.
TEST(Entry, VersionSelectorConversions)
{
    RegistryGuard registry;
    std::string p = uniquePrefix("TsEntry"), libid = freshId();
    // All three keys point to the same file, and the description carries the key, so "Selected
    // 2.0" in a result proves that key 2.0 was chosen.
    for (const char *key : {"1.0", "2.0", "2.1"})
        addEmptyLibrary(registry, libid, key, std::string("Selected ") + key);
    addClass(registry, p + ".Versions", libid, sheet);

    const std::vector<std::string> all = {"Selected 1.0", "Selected 2.0", "Selected 2.1"};
    // Fractions are cut towards zero: 2.9 becomes 2 with the default minor 0 and selects 2.0, and
    // -0.5 becomes 0, which here picks 2.1. A negative major lists all, and so must the largest
    // uint32, NaN and 1e10, none of which fits a 32-bit signed integer. A complex selector counts
    // with its real part only. Without any selector all versions are listed.
    struct {
        const char *what;
        std::vector<tvArray> (*selectors)();
        std::vector<std::string> listed;
    } cases[] = {
        {"none", [] { return std::vector<tvArray>{}; }, all},
        {"2.9", [] { return std::vector<tvArray>{scalar(2.9)}; }, {"Selected 2.0"}},
        {"2, 1.7", [] { return std::vector<tvArray>{scalar(2), scalar(1.7)}; }, {"Selected 2.1"}},
        {"-0.5", [] { return std::vector<tvArray>{scalar(-0.5)}; }, {"Selected 2.1"}},
        {"int8 -3", [] { return std::vector<tvArray>{numeric(tvINT8_CLASS, 1, 1, {-3})}; }, all},
        {"uint32 max", [] { return std::vector<tvArray>{numeric(tvUINT32_CLASS, 1, 1, {4294967295.0})}; }, all},
        {"single 2.5", [] { return std::vector<tvArray>{numeric(tvSINGLE_CLASS, 1, 1, {2.5})}; }, {"Selected 2.0"}},
        {"int16, uint8", [] { return std::vector<tvArray>{numeric(tvINT16_CLASS, 1, 1, {2}), numeric(tvUINT8_CLASS, 1, 1, {1})}; }, {"Selected 2.1"}},
        {"uint16, int32", [] { return std::vector<tvArray>{numeric(tvUINT16_CLASS, 1, 1, {2}), numeric(tvINT32_CLASS, 1, 1, {0})}; }, {"Selected 2.0"}},
        {"complex 2+5i", [] { return std::vector<tvArray>{cplx(1, 1, {2}, {5})}; }, {"Selected 2.0"}},
        {"NaN", [] { return std::vector<tvArray>{scalar(NAN)}; }, all},
        {"1e10", [] { return std::vector<tvArray>{scalar(1e10)}; }, all},
        {"3", [] { return std::vector<tvArray>{scalar(3)}; }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LiveGuard guard;
        // The filter goes first and the case's selectors follow as second and third argument.
        std::vector<tvArray> args = {str(p)};
        for (tvArray a : c.selectors())
            args.push_back(a);
        Outcome out = callModule("typesurvey", 1, args);
        ASSERT_FALSE(out.failed) << out.error;
        // Major 3 matches no key, and then the result is an empty double and not a struct without
        // elements, so the field checks below can't apply.
        if (c.listed.empty()) {
            expectEmptyResult(out, nothingFound);
            continue;
        }
        EXPECT_EQ(out.printed(), "");
        const tvArray_tag *result = out.result(0);
        // One element for each selected version, in a row. The size is asserted because the loop
        // reads an element for every expected entry.
        ASSERT_EQ(dims(result), (Dims{1, c.listed.size()}));
        for (size_t i = 0; i < c.listed.size(); ++i) {
            EXPECT_EQ(fieldText(result, i, "TypeLib"), c.listed[i]);
            EXPECT_EQ(fieldText(result, i, "Name"), p); // the filter, not the first word
            EXPECT_EQ(real(field(result, i, "MajorRev")), Values{4}); // the file's own version
            EXPECT_EQ(real(field(result, i, "MinorRev")), Values{2});
        }
    }
}

// Without a filter each Name is the first word of its TypeLib; a library
// without types has its Interfaces and CoClasses left unset.
TEST(Entry, FirstWordNamesAndEmptyLists)
{
    RegistryGuard registry;
    std::string p = uniquePrefix("TsEntry");
    // The expected name is the first word after any leading spaces: the second row begins with two
    // spaces and still gives its word. The last two descriptions hold no word, so their Name stays
    // unset.
    struct {
        std::string description;
        std::string name;
        std::string libid = freshId();
    } libraries[] = {
        {p + " 2.1 Type Library", p},
        {"  " + p + "Tools", p + "Tools"},
        {p + "Single", p + "Single"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto &lib : libraries) {
        addEmptyLibrary(registry, lib.libid, "1.0", lib.description);
        // The digits from the library id give each class a ProgID of its own.
        addClass(registry, p + ".Lib" + lib.libid.substr(1, 8), lib.libid, object);
    }

    LiveGuard guard;
    // Without arguments every registered library of either category is listed, so libraries from
    // elsewhere may appear among these five.
    Outcome out = callModule("typesurvey", 1, {});
    ASSERT_FALSE(out.failed) << out.error;
    const tvArray_tag *result = out.result(0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(fieldNames(result),
              (std::vector<std::string>{"Name", "TypeLib", "LIBID", "MajorRev", "MinorRev",
                                        "FileName", "Interfaces", "CoClasses"}));
    // Counts the test's own libraries. Without it the loop would also pass on a result that
    // contains none of them.
    size_t found = 0;
    for (uint64_t i = 0; i < tvGetNumberOfElements(result); ++i) {
        std::string typeLib = fieldText(result, i, "TypeLib");
        // Works out the first word independently of the module. For two spaces followed by one
        // word, the start is 2 and no later space is found; the length is then far too large, and
        // substr stops at the end of the text.
        size_t start = typeLib.find_first_not_of(' ');
        std::string word = start == std::string::npos
                               ? ""
                               : typeLib.substr(start, typeLib.find(' ', start) - start);
        // Checked for every library in the result, not just the test's own, because the naming
        // rule doesn't depend on who registered it.
        if (word.empty())
            EXPECT_TRUE(isUnset(field(result, i, "Name"))) << typeLib;
        else
            EXPECT_EQ(fieldText(result, i, "Name"), word);
        for (const auto &lib : libraries) {
            if (fieldText(result, i, "LIBID") != lib.libid)
                continue;
            ++found;
            // The description comes back unchanged: leading spaces are skipped for Name only.
            EXPECT_EQ(typeLib, lib.description);
            EXPECT_EQ(fieldText(result, i, "FileName"), fixtureTypeLibPath("survey_empty"));
            EXPECT_TRUE(isUnset(field(result, i, "Interfaces")));
            EXPECT_TRUE(isUnset(field(result, i, "CoClasses")));
        }
    }
    EXPECT_EQ(found, std::size(libraries));
}

// One method or event as it must appear in the four text fields of its list element.
struct SignatureRow {
    const char *idl, *t, *c, *vb;
};

// The first rows of a Methods or Events list.
void expectSignatures(const tvArray_tag *list, const std::vector<SignatureRow> &rows,
                      uint64_t count)
{
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(fieldNames(list), (std::vector<std::string>{"IDL", "T", "C", "VB"}));
    // The count is separate from the rows because a caller may spell out only the first ones. The
    // Methods list below has seven elements but six rows, and its long last element is checked on
    // its own.
    ASSERT_EQ(dims(list), (Dims{1, count}));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].idl);
        EXPECT_EQ(fieldText(list, i, "IDL"), rows[i].idl);
        EXPECT_EQ(fieldText(list, i, "T"), rows[i].t);
        EXPECT_EQ(fieldText(list, i, "C"), rows[i].c);
        EXPECT_EQ(fieldText(list, i, "VB"), rows[i].vb);
    }
}

std::string seriesSignature(const char *head, const char *attribute, const char *type,
                            const char *tail)
{
    // Joins 24 numbered parameters with commas, none before the first. Each name takes 30
    // characters, so with the attribute and type used for the IDL text a parameter takes 48.
    std::string text = head;
    for (int i = 1; i <= 24; ++i) {
        char name[64];
        snprintf(name, sizeof name, "coefficientOfTheSeriesNumber%02d", i);
        text += (i > 1 ? ", " : "") + std::string(attribute) + type + name;
    }
    return text + tail;
}

// The members fixture, registered in the Sheet Packager category, read
// back field by field.
TEST(Entry, WholeResultOfAFixture)
{
    // This fixture has fixed identifiers, unlike the libraries with fresh ones, so both tests that
    // register it take the lock first. Declared before the registry guard, it is also destroyed
    // after it.
    FixtureLock lock("survey_members");
    RegistryGuard registry;
    ASSERT_TRUE(registerFixture(registry, membersFixture));
    // Only this one class gets a category. It is enough to bring in the library, and all three
    // classes of the library are then expected in the result.
    ASSERT_TRUE(registerClassCategory(registry, members::membersClass, sheet));

    LiveGuard guard;
    Outcome out = callModule("typesurvey", 1, {str("SurveyMembers")});
    ASSERT_FALSE(out.failed) << out.error;
    EXPECT_EQ(out.printed(), "");
    const tvArray_tag *result = out.result(0);
    ASSERT_EQ(dims(result), (Dims{1, 1}));
    // Name repeats the filter, while TypeLib holds the registered description.
    EXPECT_EQ(fieldText(result, 0, "Name"), "SurveyMembers");
    EXPECT_EQ(fieldText(result, 0, "TypeLib"), "Survey members fixture");
    EXPECT_EQ(fieldText(result, 0, "LIBID"), members::libid);
    EXPECT_EQ(real(field(result, 0, "MajorRev")), Values{1});
    EXPECT_EQ(real(field(result, 0, "MinorRev")), Values{0});
    EXPECT_EQ(fieldText(result, 0, "FileName"), fixtureTypeLibPath("survey_members"));

    const tvArray_tag *interfaces = field(result, 0, "Interfaces");
    ASSERT_NE(interfaces, nullptr);
    EXPECT_EQ(fieldNames(interfaces), (std::vector<std::string>{"Name", "IID"}));
    // Listed in the order in which the result must hold them; the loop compares by position, so a
    // changed order fails too.
    const std::vector<std::pair<std::string, std::string>> expectedInterfaces = {
        {"IMembers", members::iMembers},
        {"DMembersEvents", members::dMembersEvents},
        {"IBare", members::iBare},
        {"DVarProps", members::dVarProps},
    };
    ASSERT_EQ(dims(interfaces), (Dims{1, expectedInterfaces.size()}));
    for (size_t i = 0; i < expectedInterfaces.size(); ++i) {
        EXPECT_EQ(fieldText(interfaces, i, "Name"), expectedInterfaces[i].first);
        EXPECT_EQ(fieldText(interfaces, i, "IID"), expectedInterfaces[i].second);
    }

    const tvArray_tag *classes = field(result, 0, "CoClasses");
    ASSERT_NE(classes, nullptr);
    EXPECT_EQ(fieldNames(classes),
              (std::vector<std::string>{"Name", "CLSID", "ProgID", "VerIndProgID",
                                        "InprocServer32", "Methods", "Properties", "Events"}));
    ASSERT_EQ(dims(classes), (Dims{1, 3}));
    // The second and third class have no category of their own and appear because the library
    // contains them.
    const char *classIds[] = {members::membersClass, members::bare, members::varHolder};
    const char *classNames[] = {"Members", "Bare", "VarHolder"};
    for (size_t i = 0; i < 3; ++i) {
        // The registered texts follow from the short name: "Bare" gives "Bare class",
        // "SurveyMembers.Bare.1" and "SurveyMembers.Bare".
        std::string name = classNames[i];
        EXPECT_EQ(fieldText(classes, i, "Name"), name + " class");
        EXPECT_EQ(fieldText(classes, i, "CLSID"), classIds[i]);
        EXPECT_EQ(fieldText(classes, i, "ProgID"), "SurveyMembers." + name + ".1");
        EXPECT_EQ(fieldText(classes, i, "VerIndProgID"), "SurveyMembers." + name);
        EXPECT_EQ(fieldText(classes, i, "InprocServer32"), "C:\\fixtures\\survey_members.dll");
    }

    // The dispatch view of a dual interface: HRESULT results become void,
    // an [out, retval] parameter the result, and an lcid parameter goes.
    expectSignatures(field(classes, 0, "Methods"),
                     {
                         {"HRESULT Start ()", "function Start", "HRESULT Start ()", "Sub Start()"},
                         {"HRESULT Concealed ([in] long code)", "function Concealed(code)",
                          "HRESULT Concealed (long code)", "Sub Concealed(code As Long)"},
                         {"HRESULT Fenced ([in] long code)", "function Fenced(code)",
                          "HRESULT Fenced (long code)", "Sub Fenced(code As Long)"},
                         {"HRESULT release ()", "function release", "HRESULT release ()",
                          "Sub release()"},
                         {"double Exchange ([in] VARIANT** deep, [in]  values, [in,out] * byPointer, "
                          "[in]  point, [in] * pointRef)",
                          "function [byPointer] = Exchange(deep, values, point, pointRef)",
                          "double Exchange (VARIANT** deep,  values, * byPointer,  point, * pointRef)",
                          "Function Exchange(deep As Variant, values, byPointer, point, pointRef) As Double"},
                         {"BSTR Options ([in,optional] VARIANT extra, [in,optional] long count)",
                          "function Options(extra, count)", "BSTR Options (VARIANT extra, long count)",
                          "Function Options(extra As Variant, count As Long) As String"},
                     },
                     7);
    // The seventh method is the one left out of the rows above.
    const tvArray_tag *methods = field(classes, 0, "Methods");
    // Longer than the first render buffer in IDL: rendered after one growth.
    std::string seriesIdl = seriesSignature("HRESULT Series (", "[in,out] ", "VARIANT* ", ")");
    // Makes sure that the text really passes 1024 characters, or the growth would go untested. The
    // IDL form has 1215: 24 parameters of 48, 23 separators of 2, and 17 for head and tail. The C
    // form has no attributes and, at 999, stays below.
    ASSERT_GT(seriesIdl.size(), 1024u);
    EXPECT_EQ(fieldText(methods, 6, "IDL"), seriesIdl);
    EXPECT_EQ(fieldText(methods, 6, "C"), seriesSignature("HRESULT Series (", "", "VARIANT* ", ")"));

    const tvArray_tag *properties = field(classes, 0, "Properties");
    // Unlike methods and events, properties are a cell array of plain names and have no
    // signatures.
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(className(properties), "cell");
    std::vector<std::string> propertyNames;
    for (uint64_t i = 0; i < tvGetNumberOfElements(properties); ++i)
        propertyNames.push_back(text(tvGetCell_730(properties, i)));
    EXPECT_EQ(propertyNames, (std::vector<std::string>{"Size", "Label", "Target", "Source", "Item"}));

    expectSignatures(field(classes, 0, "Events"),
                     {
                         {"HRESULT Started ()", "function Started", "HRESULT Started ()", "Sub Started()"},
                         {"HRESULT Progressed ([in] double fraction, [in] BSTR stage)",
                          "function Progressed(fraction, stage)",
                          "HRESULT Progressed (double fraction, BSTR stage)",
                          "Sub Progressed(fraction As Double, stage As String)"},
                     },
                     2);

    // A class whose interface has no methods of its own: lists unset, the rest set.
    EXPECT_TRUE(isUnset(field(classes, 1, "Methods")));
    // Unset means the same as for a new struct field; isUnset would reject a list that was created
    // with no elements only if its class or dimensions differ.
    EXPECT_TRUE(isUnset(field(classes, 1, "Properties")));
    EXPECT_TRUE(isUnset(field(classes, 1, "Events")));
    // Variables of a dispatch interface make no properties.
    expectSignatures(field(classes, 2, "Methods"),
                     {{"HRESULT Redraw ()", "function Redraw", "HRESULT Redraw ()", "Sub Redraw()"}}, 1);
    // The same class does have a method, so this shows that each list is left unset independently
    // of the others.
    EXPECT_TRUE(isUnset(field(classes, 2, "Properties")));
}

size_t usedHeapBytes()
{
    size_t used = 0;
    // A zeroed record makes _heapwalk begin at the first entry of the runtime heap. The walk ends
    // at the first status other than _HEAPOK, which covers both the end of the heap and an error.
    _HEAPINFO info = {};
    while (_heapwalk(&info) == _HEAPOK)
        if (info._useflag == _USEDENTRY)
            used += info._size;
    return used;
}

// Arrays and blocks are checked by the live counts; the module's records
// come from the runtime heap, which must not grow over repeated queries.
TEST(Entry, RepeatedQueriesLeaveNothingBehind)
{
    FixtureLock lock("survey_members");
    RegistryGuard registry;
    ASSERT_TRUE(registerFixture(registry, membersFixture));
    ASSERT_TRUE(registerClassCategory(registry, members::membersClass, object));

    // Loaded once and kept for all queries, so that anything a query leaves behind stays on the
    // heap and adds up.
    tek::Module module(modulePath("typesurvey"));
    ASSERT_TRUE(module.loaded()) << module.error();
    // Each query has a guard of its own, and the outcome is destroyed before the heap is measured.
    auto query = [&module] {
        LiveGuard guard;
        Outcome out = callLoaded(module, "typesurvey", 1, {str("SurveyMembers")});
        EXPECT_EQ(tvGetNumberOfElements(out.result(0)), 1u);
    };
    // One query runs before the first measurement, so that what is allocated once and kept doesn't
    // count as growth.
    query();
    size_t before = usedHeapBytes();
    for (int i = 0; i < 20; ++i)
        query();
    size_t after = usedHeapBytes();
    // Losing a single LibraryInfo per query would add at least 20 of them, twice the limit of 10.
    // The remaining room allows for small changes on the heap that have nothing to do with the
    // records.
    EXPECT_LT(after, before + 20 * sizeof(LibraryInfo) / 2);
}

// tarvek.exe's output for -r commands, standard output and error joined.
std::string runTarvek(const std::string &commands)
{
    // The handles of the pipe must be inheritable, or the child process couldn't write to it.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE outRead, outWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0))
        return "(no pipe)";
    // The child needs only the write end, so the read end is taken out of the inheritance again.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // Both streams go into the same pipe, which lets the cases compare messages and ordinary
    // output as one text.
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    // Looks for the program next to the module: everything after the last backslash of the
    // module's path is replaced.
    std::string program = modulePath("typesurvey");
    program = program.substr(0, program.find_last_of('\\') + 1) + "tarvek.exe";
    // The commands stand between double quotes on the command line, so they must not contain any;
    // the cases use single quotes for their strings.
    std::string command = "\"" + program + "\" -r \"" + commands + "\"";
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(NULL, command.data(), NULL, NULL, TRUE, 0, NULL, NULL,
                                  &startup, &process);
    // Our copy of the write end has to be closed before reading. While it is open, ReadFile would
    // wait for more instead of reporting the end once the child has exited.
    CloseHandle(outWrite);
    std::string output;
    char buffer[4096];
    DWORD got;
    // Reads until the pipe ends and drops carriage returns, so that the expected texts can use
    // plain line feeds. If the program didn't start, nothing is read.
    while (started && ReadFile(outRead, buffer, sizeof buffer, &got, NULL) && got > 0)
        for (DWORD i = 0; i < got; ++i)
            if (buffer[i] != '\r')
                output += buffer[i];
    CloseHandle(outRead);
    if (!started)
        return "(not started)";
    // Waits only after the output has been read. The other way round, a child that fills the pipe
    // would block on writing while this side waits for its exit.
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return output;
}

// The same query typed in the command window's batch mode.
TEST(Entry, FromTheCommandWindow)
{
    RegistryGuard registry;
    std::string p = uniquePrefix("TsEntry"), libid = freshId();
    addEmptyLibrary(registry, libid, "1.0", "Window Library");
    addClass(registry, p + ".Window", libid, sheet);

    // The second case assigns no output and so gets the message about the missing one. In the
    // third, the message is followed by the size of the 0x0 result, which shows that the script
    // runs on after a refused argument. The int64(0) case reaches the conversion of the third
    // argument from typed input.
    struct {
        std::string commands;
        std::string output;
    } cases[] = {
        {"s = typesurvey('" + p + "'); disp(numel(s)); disp(s(1).Name); disp(s(1).TypeLib)",
         "1\n" + p + "\nWindow Library\n"},
        {"typesurvey('" + p + "');", "Error: Must supply at least one output argument\n"},
        {"x = typesurvey(5); disp(size(x))", std::string(firstArgument) + "   0   0\n"},
        {"x = typesurvey('" + p + "', 'a');", secondScalar},
        {"x = typesurvey('" + p + "', 1, int64(0));", thirdInteger},
        {"x = typesurvey('NoSuchPrefix');", nothingFound},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.commands);
        // Compares the complete output, so an extra line or a warning from the program fails the
        // case as well.
        EXPECT_EQ(runTarvek(c.commands), c.output);
    }
}

} // namespace
