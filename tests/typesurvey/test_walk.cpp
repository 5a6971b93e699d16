/*
 * Runs walkTypeLibrary over fixture type libraries and compares the linked records it builds with
 * the expected names and identifiers. What is listed depends on the registry as well as on the
 * library, so these tests take a fixture lock and a registry guard before registering anything,
 * then walk and compare. The caller creates the library record, the walk fills it, and
 * freeLibraryList releases it with everything attached. Other cases cover bad paths and record
 * allocation that fails partway, with the live record count showing whether all was released.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "records.h"
#include "walk.h"
#include "support/fixture_ids.h"
#include "support/fixture_typeinfo.h"
#include "support/record_heap.h"

namespace {

using Names = std::vector<std::string>;

struct ExpectedClass {
    const char *clsid;
    const char *name;
    Names methods;
    Names events;
    Names properties;
};

struct WalkCase {
    const FixtureLibrary *fixture;
    // When false the walk still succeeds and still sets the version, but lists no interfaces or
    // classes.
    bool registered;
    uint16_t major;
    uint16_t minor;
    Names interfaces; // identifier texts, in the order listed
    std::vector<ExpectedClass> classes;
};

Names memberNames(const MemberInfo *member)
{
    Names names;
    for (; member; member = member->next) {
        names.push_back(member->name);
    }
    return names;
}

Names propertyNames(const PropertyName *property)
{
    Names names;
    for (; property; property = property->next) {
        names.push_back(property->name);
    }
    return names;
}

// Interfaces are compared as one ordered list, while classes are stepped through side by side with
// the expected ones. A missing class ends this function early through ASSERT_NE, and the last
// check catches surplus classes.
void expectLibrary(const LibraryInfo *library, const WalkCase &c)
{
    EXPECT_EQ(library->major, c.major);
    EXPECT_EQ(library->minor, c.minor);
    Names interfaces;
    for (const InterfaceInfo *i = library->interfaces; i; i = i->next) {
        interfaces.push_back(i->iid);
    }
    EXPECT_EQ(interfaces, c.interfaces);
    const CoClassInfo *coClass = library->coClasses;
    for (const ExpectedClass &expected : c.classes) {
        ASSERT_NE(coClass, nullptr) << expected.name;
        SCOPED_TRACE(expected.name);
        EXPECT_STREQ(coClass->clsid, expected.clsid);
        EXPECT_STREQ(coClass->name, expected.name);
        EXPECT_EQ(memberNames(coClass->methods), expected.methods);
        EXPECT_EQ(memberNames(coClass->events), expected.events);
        EXPECT_EQ(propertyNames(coClass->properties), expected.properties);
        coClass = coClass->next;
    }
    EXPECT_EQ(coClass, nullptr);
}

// Must stay above walkCases: both are initialised at run time in the order of definition, and the
// table copies this list.
const Names membersMethods = {"Start", "Concealed", "Fenced", "release", "Exchange", "Options", "Series"};

const WalkCase walkCases[] = {
    {&shapesFixture,
     true,
     2,
     5,
     {shapes::iEarly, shapes::dEarlyEvents, shapes::iWidget, shapes::dWidgetEvents, shapes::iFirst,
      shapes::iSecond, shapes::iStray},
     {
         {shapes::early, "Early class", {"Begin"}, {"Begun"}, {}},
         {shapes::widget, "Widget class", {"Spin", "Stop"}, {"Spun", "Stopped"}, {"Size", "QxFlags"}},
         {shapes::pair, "Pair class", {"SecondOnly"}, {}, {"SecondValue"}},
         {shapes::lonely, "Lonely class", {"Quiet"}, {}, {"Volume"}},
     }},
    {&shapesFixture, false, 2, 5, {}, {}},
    {&membersFixture,
     true,
     1,
     0,
     {members::iMembers, members::dMembersEvents, members::iBare, members::dVarProps},
     {
         {members::membersClass, "Members class", membersMethods, {"Started", "Progressed"},
          {"Size", "Label", "Target", "Source", "Item"}},
         {members::bare, "Bare class", {}, {}, {}},
         {members::varHolder, "VarHolder class", {"Redraw"}, {}, {}},
     }},
    {&emptyFixture, true, 4, 2, {}, {}},
};

// Besides comparing contents, checks two balances: the type library's reference count must be the
// same after the walk as before, and no record may remain live once the list is freed.
TEST(Walk, EachFixtureGivesExactlyWhatItDeclaresAndFreesCompletely)
{
    for (const WalkCase &c : walkCases) {
        SCOPED_TRACE(std::string(c.fixture->name) + (c.registered ? "" : " unregistered"));
        FixtureLock lock(c.fixture->name);
        // Declared after the lock so that it is destroyed first, while the lock is still held.
        RegistryGuard guard;
        if (c.registered) {
            ASSERT_TRUE(registerFixture(guard, *c.fixture));
        }
        FixtureTypeLib held(c.fixture->name); // keeps the library loaded to watch its references
        ASSERT_NE(held.get(), nullptr);
        // Read after the test's own reference exists, so only references left behind by the walk
        // can change the later reading.
        ULONG references = held.references();

        RecordHeapScope heap;
        LibraryInfo *library = nullptr;
        ASSERT_EQ(newLibraryInfo(&library), S_OK);
        library->major = 1; // the registry key's version, replaced by the library's own
        library->minor = 0;
        const std::string path = fixtureTypeLibPath(c.fixture->name);
        EXPECT_EQ(walkTypeLibrary(path.c_str(), library), S_OK);
        expectLibrary(library, c);
        EXPECT_EQ(held.references(), references);
        freeLibraryList(&library);
        EXPECT_EQ(library, nullptr);
        EXPECT_EQ(heap.live(), 0);
    }
}

TEST(Walk, RegisteredNamesAndClassFieldsComeFromTheRegistry)
{
    FixtureLock lock(shapesFixture.name);
    RegistryGuard guard;
    ASSERT_TRUE(registerFixture(guard, shapesFixture));
    LibraryInfo *library = nullptr;
    ASSERT_EQ(newLibraryInfo(&library), S_OK);
    const std::string path = fixtureTypeLibPath(shapesFixture.name);
    ASSERT_EQ(walkTypeLibrary(path.c_str(), library), S_OK);
    ASSERT_NE(library->interfaces, nullptr);
    EXPECT_STREQ(library->interfaces->name, "IEarly");
    EXPECT_STREQ(library->interfaces->libid, shapes::libid);
    // The early class comes first, as in walkCases, so the next record is the widget.
    const CoClassInfo *widget = library->coClasses->next;
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->progId, "SurveyShapes.Widget.1");
    EXPECT_STREQ(widget->versionIndependentProgId, "SurveyShapes.Widget");
    EXPECT_STREQ(widget->inprocServer, "C:\\fixtures\\survey_shapes.dll");
    // The class has its own version: major 1 here, although the library is 2.5.
    EXPECT_EQ(widget->major, 1);
    ASSERT_NE(widget->methods, nullptr);
    // Each member record carries the identifier of the interface it came from, so methods and
    // events of one class show different ones.
    EXPECT_STREQ(widget->methods->iid, shapes::iWidget);
    EXPECT_STREQ(widget->events->iid, shapes::dWidgetEvents);
    freeLibraryList(&library);
}

TEST(Walk, AnInterfaceMetOnlyThroughItsOwnTypeIsListedWhenRegistered)
{
    // The unregistered class's interface is registered by itself: it is
    // listed where its own type stands, with nothing else.
    FixtureLock lock(shapesFixture.name);
    RegistryGuard guard;
    ASSERT_TRUE(registerInterface(guard, shapesFixture.interfaces.back()));
    // Confirms that the last fixture entry, just registered, is the stray interface; reordering
    // the fixture would otherwise change what this test covers.
    ASSERT_STREQ(shapesFixture.interfaces.back().iid, shapes::iStray);
    LibraryInfo *library = nullptr;
    ASSERT_EQ(newLibraryInfo(&library), S_OK);
    const std::string path = fixtureTypeLibPath(shapesFixture.name);
    ASSERT_EQ(walkTypeLibrary(path.c_str(), library), S_OK);
    ASSERT_NE(library->interfaces, nullptr);
    EXPECT_STREQ(library->interfaces->iid, shapes::iStray);
    EXPECT_EQ(library->interfaces->next, nullptr);
    EXPECT_EQ(library->coClasses, nullptr);
    freeLibraryList(&library);
}

// Returns the path even if the file could not be created; the caller deletes the file.
// GetTempPathA ends its result with a backslash, so the name is appended directly.
std::string writeNonLibraryFile()
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + "typesurvey_walk_not_a_library.tlb";
    FILE *file = fopen(path.c_str(), "wb");
    if (file) {
        fputs("this is not a type library\n", file);
        fclose(file);
    }
    return path;
}

// Each failing call gets the same filled record, which must stay identical byte for byte, list
// pointers included. S_FALSE can stand for any failure in the table because it is itself a success
// code.
TEST(Walk, FailuresLeaveTheLibraryRecordUnchanged)
{
    const std::string notALibrary = writeNonLibraryFile();
    const std::string missing = fixtureTypeLibPath("survey_no_such_library");
    struct Case {
        const char *label;
        const char *path;
        HRESULT expected; // S_FALSE: any failure
    };
    const Case cases[] = {
        {"no path", nullptr, E_INVALIDARG},
        {"empty path", "", E_FAIL},
        {"missing file", missing.c_str(), S_FALSE},
        {"not a type library", notALibrary.c_str(), S_FALSE},
    };
    RecordHeapScope heap;
    LibraryInfo *library = nullptr;
    ASSERT_EQ(newLibraryInfo(&library), S_OK);
    strcpy(library->name, "kept");
    library->major = 3;
    library->minor = 1;
    LibraryInfo before = *library;
    for (const Case &c : cases) {
        HRESULT hr = walkTypeLibrary(c.path, library);
        if (c.expected == S_FALSE) {
            EXPECT_TRUE(FAILED(hr)) << c.label << " " << std::hex << hr;
        } else {
            EXPECT_EQ(hr, c.expected) << c.label;
        }
        EXPECT_EQ(memcmp(&before, library, sizeof before), 0) << c.label;
    }
    const std::string path = fixtureTypeLibPath(emptyFixture.name);
    // The path is that of a real fixture, so the null record is what brings E_INVALIDARG.
    EXPECT_EQ(walkTypeLibrary(path.c_str(), nullptr), E_INVALIDARG);
    freeLibraryList(&library);
    EXPECT_EQ(heap.live(), 0);
    DeleteFileA(notALibrary.c_str());
}

// A failed allocation must not fail the walk or leak. Only the status and the live count are
// checked, not which records survive.
TEST(Walk, RunningOutOfRecordsDropsOnlyWhatCouldNotBeMade)
{
    FixtureLock lock(membersFixture.name);
    RegistryGuard guard;
    ASSERT_TRUE(registerFixture(guard, membersFixture));
    const std::string path = fixtureTypeLibPath(membersFixture.name);
    RecordHeapScope heap;
    // Forty runs, with allowances of 0, 3, 6 and so on up to 117, move the point of failure
    // through the walk.
    for (long allowed = 0; allowed < 120; allowed += 3) {
        LibraryInfo *library = nullptr;
        ASSERT_EQ(newLibraryInfo(&library), S_OK);
        // Set after newLibraryInfo, so the library record itself is always made, even with an
        // allowance of 0.
        heap.failAfter(allowed);
        EXPECT_EQ(walkTypeLibrary(path.c_str(), library), S_OK) << allowed;
        heap.stopFailing();
        freeLibraryList(&library);
        EXPECT_EQ(heap.live(), 0) << allowed;
    }
}

} // namespace
