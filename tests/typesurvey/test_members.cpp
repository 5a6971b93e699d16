/*
 * Runs readMethods and readProperties over type descriptions from registered fixture libraries and
 * checks the record lists they build. Each description is wrapped in a ProbeTypeInfo, which can
 * make a chosen call fail or rename a function, and which counts the attributes and descriptions
 * still held. The shared fixture owns the two list slots, frees them after each test and then
 * requires that no record is left. The tests cover names, order and stripped types first, then
 * replacing a list, bad arguments, failures during the walk, running out of memory and names too
 * long for their field.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "members.h"
#include "support/fixture_ids.h"
#include "support/fixture_typeinfo.h"
#include "support/record_heap.h"

namespace {

// The type is what remains once pointers are stripped, and depth is how many were stripped: a
// VARIANT behind two pointers is VT_VARIANT with depth 2.
struct ExpectedParam {
    const char *name;
    VARTYPE type;
    int32_t depth;
    uint16_t flags;
};

// paramCount is stated apart from params because the record holds a count and a linked list, and
// the two must agree.
struct ExpectedMember {
    const char *name;
    int32_t paramCount;
    VARTYPE returnType;
    int32_t returnDepth;
    int32_t dispid;
    std::vector<ExpectedParam> params;
};

// A failed ASSERT here leaves only this helper, not the test that called it, so callers that go on
// to use the same record must cope with null themselves.
void expectMember(const MemberInfo *member, const ExpectedMember &expected, const char *iid)
{
    ASSERT_NE(member, nullptr) << expected.name;
    SCOPED_TRACE(expected.name);
    EXPECT_STREQ(member->name, expected.name);
    EXPECT_EQ(member->paramCount, expected.paramCount);
    EXPECT_EQ(member->returnType, expected.returnType);
    EXPECT_EQ(member->returnPointerDepth, expected.returnDepth);
    EXPECT_EQ(member->dispid, expected.dispid);
    EXPECT_STREQ(member->iid, iid);
    // The record list and the expected list advance in step; a record list that is too short stops
    // at the null check inside the loop.
    const ParamInfo *param = member->params;
    for (const ExpectedParam &p : expected.params) {
        ASSERT_NE(param, nullptr) << p.name;
        EXPECT_STREQ(param->name, p.name);
        EXPECT_EQ(param->type, p.type) << p.name;
        EXPECT_EQ(param->pointerDepth, p.depth) << p.name;
        EXPECT_EQ(param->flags, p.flags) << p.name;
        param = param->next;
    }
    // Catches surplus parameters. For a member expected to have none, this is the check that its
    // list is null.
    EXPECT_EQ(param, nullptr);
}

std::vector<std::string> memberNames(const MemberInfo *member)
{
    std::vector<std::string> names;
    for (; member; member = member->next) {
        names.push_back(member->name);
    }
    return names;
}

std::vector<std::string> propertyNames(const PropertyName *property)
{
    std::vector<std::string> names;
    for (; property; property = property->next) {
        names.push_back(property->name);
    }
    return names;
}

const uint16_t in = PARAMFLAG_FIN;

// Function order of the interface with the property accessors left out. The lower-case "release"
// belongs here: only the exact spelling of a standard method is dropped.
const std::vector<std::string> membersMethods = {"Start", "Concealed", "Fenced", "release",
                                                 "Exchange", "Options", "Series"};

class Members : public ::testing::Test {
protected:
    // The library is declared before the heap scope, so it is destroyed after it.
    FixtureTypeLib lib{"survey_members"};
    RecordHeapScope heap;
    MemberInfo *methods = nullptr;
    PropertyName *properties = nullptr;

    // The frees must come before the count, since lists still in the slots are live records.
    // Either slot may be null here, as in tests that fill only one or have already freed both.
    void TearDown() override
    {
        freeMemberList(&methods);
        freePropertyList(&properties);
        EXPECT_EQ(heap.live(), 0);
    }
    // The index picks one of the interfaces the class implements: for the members class, 0 gives
    // IMembers and 1 its event interface. A function that returns a value cannot use ASSERT, so a
    // null description is reported but does not stop the test.
    ProbeTypeInfo probe(const char *clsid, UINT index)
    {
        ITypeInfo *real = lib.implementedType(clsid, index);
        EXPECT_NE(real, nullptr);
        return ProbeTypeInfo(real);
    }
};

TEST_F(Members, PlainMethodsComeInFunctionOrderWithTheirStrippedTypes)
{
    // The identifiers jump from 4 (release) to 12 (Exchange) because the property accessors lie
    // between them and readMethods passes over those.
    ProbeTypeInfo info = probe(members::membersClass, 0);
    EXPECT_EQ(readMethods(&info, &methods), S_OK);
    EXPECT_EQ(memberNames(methods), membersMethods);
    const std::vector<ExpectedMember> expected = {
        {"Start", 0, VT_VOID, 0, 1, {}},
        {"Concealed", 1, VT_VOID, 0, 2, {{"code", VT_I4, 0, in}}},
        {"Fenced", 1, VT_VOID, 0, 3, {{"code", VT_I4, 0, in}}},
        {"release", 0, VT_VOID, 0, 4, {}},
        {"Exchange", 5, VT_R8, 0, 12,
         {{"deep", VT_VARIANT, 2, in},
          {"values", VT_SAFEARRAY, 0, in},
          {"byPointer", VT_SAFEARRAY, 1, in | PARAMFLAG_FOUT},
          {"point", VT_USERDEFINED, 0, in},
          {"pointRef", VT_USERDEFINED, 1, in}}},
        {"Options", 2, VT_BSTR, 0, 13,
         {{"extra", VT_VARIANT, 0, in | PARAMFLAG_FOPT},
          {"count", VT_I4, 0, in | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT}}},
    };
    // The step to the next record tolerates null, so a list that ends early gives a failure for
    // each missing method instead of a crash.
    const MemberInfo *member = methods;
    for (const ExpectedMember &e : expected) {
        expectMember(member, e, members::iMembers);
        member = member ? member->next : nullptr;
    }
    // Six records were compared in full, so this is the seventh, Series, checked only by its
    // parameter count.
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->paramCount, 24);
    // Both counters must be back at zero: each attribute block and function description obtained
    // from the type info has to be released to it.
    EXPECT_EQ(info.heldTypeAttrs, 0);
    EXPECT_EQ(info.heldFuncDescs, 0);
}

TEST_F(Members, EventsOfASourceInterface)
{
    // Index 1 is the source interface, so the records must carry the event interface's identifier
    // and not that of IMembers.
    ProbeTypeInfo info = probe(members::membersClass, 1);
    EXPECT_EQ(readMethods(&info, &methods), S_OK);
    ASSERT_EQ(memberNames(methods), (std::vector<std::string>{"Started", "Progressed"}));
    // The ASSERT on two names above makes following next safe here.
    expectMember(methods->next,
                 {"Progressed", 2, VT_VOID, 0, 2, {{"fraction", VT_R8, 0, in}, {"stage", VT_BSTR, 0, in}}},
                 members::dMembersEvents);
}

TEST_F(Members, PropertiesKeepTheFirstAccessorOfEachKind)
{
    // A property has one get and one put record, and put and putref accessors compete for the
    // second. The five names are asserted first because the chain of next pointers below relies on
    // them.
    ProbeTypeInfo info = probe(members::membersClass, 0);
    EXPECT_EQ(readProperties(&info, &properties), S_OK);
    ASSERT_EQ(propertyNames(properties),
              (std::vector<std::string>{"Size", "Label", "Target", "Source", "Item"}));
    const PropertyName *size = properties;
    const PropertyName *label = size->next;
    const PropertyName *target = label->next;
    const PropertyName *source = target->next;
    const PropertyName *item = source->next;

    EXPECT_EQ(size->dispid, 5);
    EXPECT_STREQ(size->iid, members::iMembers);
    expectMember(size->get, {"Size", 0, VT_R8, 0, 5, {}}, members::iMembers);
    expectMember(size->put, {"Size", 0, VT_VOID, 0, 5, {}}, members::iMembers); // the value has no name
    // Label has only a put accessor, so its get stays null while the property is still listed.
    EXPECT_EQ(label->get, nullptr);
    expectMember(label->put, {"Label", 0, VT_VOID, 0, 6, {}}, members::iMembers);
    // put before putref, and putref before put: the first in function order wins
    expectMember(target->put, {"Target", 1, VT_VOID, 0, 7, {{"byValue", VT_I4, 0, in}}}, members::iMembers);
    // The VT_I2 parameter byReference shows that the putref accessor was kept; for Target, the
    // VT_I4 parameter byValue shows the same for put.
    expectMember(source->put, {"Source", 1, VT_VOID, 0, 8, {{"byReference", VT_I2, 0, in}}}, members::iMembers);
    EXPECT_EQ(target->get, nullptr);
    // An index is an ordinary named parameter of the accessor, so it is recorded, unlike the
    // unnamed value of a put.
    expectMember(item->get, {"Item", 1, VT_VARIANT, 0, 11, {{"index", VT_I4, 0, in}}}, members::iMembers);
    EXPECT_EQ(info.heldTypeAttrs, 0);
    EXPECT_EQ(info.heldFuncDescs, 0);
}

TEST_F(Members, InterfacesWithNothingOfTheirOwnGiveEmptyLists)
{
    // Finding nothing is success with a null list, so callers cannot take null as a sign of
    // failure.
    ProbeTypeInfo bare = probe(members::bare, 0);
    EXPECT_EQ(readMethods(&bare, &methods), S_OK);
    EXPECT_EQ(methods, nullptr);
    EXPECT_EQ(readProperties(&bare, &properties), S_OK);
    EXPECT_EQ(properties, nullptr);

    // dispatch properties declared as variables are not accessors
    ProbeTypeInfo variables = probe(members::varHolder, 0);
    EXPECT_EQ(readProperties(&variables, &properties), S_OK);
    EXPECT_EQ(properties, nullptr);
    EXPECT_EQ(readMethods(&variables, &methods), S_OK);
    EXPECT_EQ(memberNames(methods), std::vector<std::string>{"Redraw"});
    // The variables are not merely left out of the result: their descriptions are not requested at
    // all.
    EXPECT_EQ(variables.varDescCalls, 0);
}

TEST_F(Members, ABuilderReplacesTheListItsSlotHolds)
{
    ProbeTypeInfo info = probe(members::membersClass, 0);
    ASSERT_EQ(readMethods(&info, &methods), S_OK);
    ASSERT_EQ(readProperties(&info, &properties), S_OK);
    // With both lists in place this is the full count for one reading. If the second reading did
    // not free the old lists, the count would grow.
    long once = heap.live();
    ASSERT_EQ(readMethods(&info, &methods), S_OK);
    ASSERT_EQ(readProperties(&info, &properties), S_OK);
    EXPECT_EQ(heap.live(), once);
    EXPECT_EQ(memberNames(methods).size(), 7u);

    // An empty result replaces the old list too: the slot becomes null, and the check after the
    // test would find the old records if they had not been freed.
    ProbeTypeInfo bare = probe(members::bare, 0);
    EXPECT_EQ(readMethods(&bare, &methods), S_OK);
    EXPECT_EQ(methods, nullptr);
}

TEST_F(Members, MissingArgumentsLeaveTheSlotAlone)
{
    ProbeTypeInfo info = probe(members::membersClass, 0);
    // The slot is filled first so that the last check can show that arguments are refused before
    // the old list is freed.
    ASSERT_EQ(readMethods(&info, &methods), S_OK);
    EXPECT_EQ(readMethods(nullptr, &methods), E_INVALIDARG);
    EXPECT_EQ(readProperties(nullptr, &properties), E_INVALIDARG);
    EXPECT_EQ(readMethods(&info, nullptr), E_INVALIDARG);
    EXPECT_EQ(readProperties(&info, nullptr), E_INVALIDARG);
    EXPECT_NE(methods, nullptr);
}

// One failure to inject and the result it must give. The fault is a plain function pointer, so the
// lambdas in the table can capture nothing.
struct FaultCase {
    const char *label;
    const char *library;
    const char *clsid;
    UINT implemented;
    bool properties; // readProperties, else readMethods
    void (*fault)(ProbeTypeInfo &);
    HRESULT expected;
    std::vector<std::string> names; // what the slot holds afterwards
    int32_t firstDispid;            // of the first record kept
};

// Each step of the walk overwrites the status, so a failure followed by a success is forgotten and
// one at the end discards the list. With two events, failing description 0 gives S_OK and only
// Progressed; failing description 1 gives the error and no list. A failed dispatch identifier does
// not drop its record, which stays with dispid 0, as Start does.
TEST_F(Members, TheLastStatusOfTheWalkDecidesWhetherTheListIsKept)
{
    const FaultCase cases[] = {
        {"type attributes fail", "survey_members", members::membersClass, 0, false,
         [](ProbeTypeInfo &p) { p.typeAttrFailure = E_UNEXPECTED; }, E_UNEXPECTED, {}, 0},
        {"a description fails, then others are read", "survey_members", members::membersClass, 1, false,
         [](ProbeTypeInfo &p) { p.funcDescFailureAt = 0; }, S_OK, {"Progressed"}, 2},
        {"the last description fails", "survey_members", members::membersClass, 1, false,
         [](ProbeTypeInfo &p) { p.funcDescFailureAt = 1; }, TYPE_E_ELEMENTNOTFOUND, {}, 0},
        {"names fail, then others are read", "survey_members", members::membersClass, 1, false,
         [](ProbeTypeInfo &p) { p.namesFailureAt = 0; }, S_OK, {"Progressed"}, 2},
        {"a dispatch identifier fails, then other steps succeed", "survey_members", members::membersClass, 0,
         false, [](ProbeTypeInfo &p) { p.idsFailureFor = L"Start"; }, S_OK, membersMethods, 0},
        {"the dispatch identifier of the last method, without parameters, fails", "survey_members",
         members::varHolder, 0, false, [](ProbeTypeInfo &p) { p.idsFailureFor = L"Redraw"; },
         DISP_E_UNKNOWNNAME, {}, 0},
        {"the dispatch identifier of the last accessor fails, then its new property is made", "survey_shapes",
         shapes::widget, 0, true, [](ProbeTypeInfo &p) { p.idsFailureFor = L"QxFlags"; }, S_OK,
         {"Size", "QxFlags"}, 2},
        {"the dispatch identifier of the last accessor, of a known property, fails", "survey_shapes",
         shapes::widget, 0, true,
         [](ProbeTypeInfo &p) {
             // As Size is already listed, no new property is made after the failed identifier, so
             // the failure remains the last status and the whole list goes.
             p.renameAt = 11; // QxFlags becomes a second get accessor of Size
             p.rename = L"Size";
             p.idsFailureFor = L"Size";
         },
         DISP_E_UNKNOWNNAME, {}, 0},
        {"an accessor renamed QXFlags", "survey_members", members::membersClass, 0, true,
         [](ProbeTypeInfo &p) {
             // Function indexes count the seven methods of IUnknown and IDispatch, so Start is 7
             // and the Label accessor is 13. The accessor spelled QXFlags is left out, while
             // QxFlags is listed in a case above.
             p.renameAt = 13; // the Label put accessor
             p.rename = L"QXFlags";
         },
         S_OK, {"Size", "Target", "Source", "Item"}, 5},
        {"a method renamed like a standard method", "survey_members", members::membersClass, 0, false,
         [](ProbeTypeInfo &p) {
             // The method is dropped for its name alone: its index, 7, is still that of the
             // interface's first own method.
             p.renameAt = 7; // Start
             p.rename = L"Invoke";
         },
         S_OK, {"Concealed", "Fenced", "release", "Exchange", "Options", "Series"}, 2},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case opens its own library and probe, so one case's fault cannot reach the next.
        FixtureTypeLib library(c.library);
        ITypeInfo *real = library.implementedType(c.clsid, c.implemented);
        ASSERT_NE(real, nullptr);
        ProbeTypeInfo info(real);
        c.fault(info);
        std::vector<std::string> names;
        int32_t firstDispid = 0;
        if (c.properties) {
            EXPECT_EQ(readProperties(&info, &properties), c.expected);
            names = propertyNames(properties);
            // An empty list counts as 0, the same value as a first record whose identifier failed;
            // the comparison of names tells the two apart.
            firstDispid = properties ? properties->dispid : 0;
        } else {
            EXPECT_EQ(readMethods(&info, &methods), c.expected);
            names = memberNames(methods);
            firstDispid = methods ? methods->dispid : 0;
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(firstDispid, c.firstDispid);
        // Failed walks must release what they hold as well.
        EXPECT_EQ(info.heldTypeAttrs, 0);
        EXPECT_EQ(info.heldFuncDescs, 0);
        freeMemberList(&methods);
        freePropertyList(&properties);
    }
}

TEST_F(Members, AnAllocationFailureDropsTheWholeList)
{
    ProbeTypeInfo info = probe(members::membersClass, 0);
    ASSERT_EQ(readMethods(&info, &methods), S_OK);
    // The allocation count is cumulative, so the second reading's share is found by subtraction.
    // Both lists are then freed so that the loops can expect exactly zero live records.
    long methodRecords = heap.allocated();
    ASSERT_EQ(readProperties(&info, &properties), S_OK);
    long propertyRecords = heap.allocated() - methodRecords;
    freeMemberList(&methods);
    freePropertyList(&properties);

    // Any allowance below the full count must fail. Methods are sampled at 0, 7, 14 and so on;
    // properties are tried at every count.
    for (long allowed = 0; allowed < methodRecords; allowed += 7) {
        heap.failAfter(allowed);
        EXPECT_EQ(readMethods(&info, &methods), E_OUTOFMEMORY) << allowed;
        EXPECT_EQ(methods, nullptr);
        EXPECT_EQ(heap.live(), 0);
    }
    for (long allowed = 0; allowed < propertyRecords; ++allowed) {
        heap.failAfter(allowed);
        EXPECT_EQ(readProperties(&info, &properties), E_OUTOFMEMORY) << allowed;
        EXPECT_EQ(properties, nullptr);
        EXPECT_EQ(heap.live(), 0);
    }
    // Lifts the allocation limit set by the last pass of the loop.
    heap.stopFailing();
    EXPECT_EQ(info.heldTypeAttrs, 0);
    EXPECT_EQ(info.heldFuncDescs, 0);
}

// At most 255 characters are kept, followed by the terminator. Each character that cannot be
// converted becomes one question mark, so 254 letters and two such characters give 254 letters and
// a single mark.
TEST_F(Members, NamesAlwaysFitTheirFieldsTerminated)
{
    struct Case {
        std::wstring name;
        std::string expected;
    };
    const Case cases[] = {
        {std::wstring(300, L'w'), std::string(255, 'w')},
        {std::wstring(255, L'w'), std::string(255, 'w')},
        {L"Size\x4E2D\x6587", "Size??"},
        {std::wstring(254, L'w') + L"\x4E2D\x4E2D", std::string(254, 'w') + "?"},
    };
    for (const Case &c : cases) {
        ProbeTypeInfo info = probe(members::membersClass, 0);
        // Start is the first method listed, so the renamed record is the head of the list.
        info.renameAt = 7; // Start
        info.rename = c.name;
        EXPECT_EQ(readMethods(&info, &methods), S_OK);
        ASSERT_NE(methods, nullptr);
        EXPECT_EQ(std::string(methods->name), c.expected);
        freeMemberList(&methods);
    }
}

} // namespace
