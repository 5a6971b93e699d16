// Component discovery over the prefix's real categories manager and
// registry.  Each test registers classes of its own under a ProgID prefix
// of its own, selects them with the name filter, and removes everything.
#include <gtest/gtest.h>

#include <comcat.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "discovery.h"
#include "support/fixture_registry.h"
#include "support/fresh_ids.h"
#include "registration.h"

namespace {

// The category ids that the tests register classes under. SHEET_PACKAGER_SELECTION finds classes
// of the first, OBJECT_PACKAGER_SELECTION those of the second.
const char *const sheet = "{5D003098-3D6B-11D5-B155-00D0B7BA7544}";
const char *const object = "{4D7FBA78-6F88-46EF-ACB6-04B777D7D034}";

// A class of a category leading to a library; null version: no "Version" value.
std::string addClass(RegistryGuard &guard, const std::string &viProgId, const std::string &libid,
                     const char *category, const char *version = "1.0")
{
    // Each call makes a new class, so several classes can lead to one library. The ProgID is the
    // version-independent one with ".1" added.
    std::string clsid = freshId();
    std::string progId = viProgId + ".1";
    ClassEntry entry = {clsid.c_str(), "Sample class", "C:\\samples\\sample.dll",
                        progId.c_str(), viProgId.c_str(), libid.c_str(), version};
    EXPECT_TRUE(registerClass(guard, entry));
    if (category) {
        EXPECT_TRUE(registerClassCategory(guard, clsid.c_str(), category));
    }
    return clsid;
}

std::string describe(const std::string &libid, const std::string &key)
{
    // Skips the opening brace and takes the first eight digits, so "{5D003098-..." with key "1.0"
    // gives "Library 5D003098 1.0". collect rebuilds this text from each record, which ties a
    // record's name to its own library and version.
    return "Library " + libid.substr(1, 8) + " " + key;
}

std::string win64Path(const std::string &key)
{
    // The version key is part of the path, so a record filled from another version's entry shows
    // up as a mismatch. No such file has to exist while the walk argument is zero.
    return "C:\\samples\\" + key + "\\sample64.tlb";
}

void addVersion(RegistryGuard &guard, const std::string &libid, const std::string &key)
{
    std::string path = win64Path(key);
    EXPECT_TRUE(registerTypeLib(guard, libid.c_str(), key.c_str(), describe(libid, key).c_str(),
                                path.c_str()));
}

struct Listed {
    std::string libid;
    std::string version;
};

std::vector<Listed> collect(const char *filter, int32_t major, int32_t minor, int categories,
                            HRESULT expected = S_OK)
{
    // Address 1 is a marker: collectLibraries has to overwrite it even when it fails, or the loop
    // below would follow an invalid pointer.
    LibraryInfo *list = reinterpret_cast<LibraryInfo *>(1);
    EXPECT_EQ(collectLibraries(filter, major, minor, 0, categories, &list), expected);
    std::vector<Listed> listed;
    for (const LibraryInfo *lib = list; lib; lib = lib->next) {
        // Puts the record's numbers back into key form, because addVersion built both the
        // description and the path from the key.
        std::string version = std::to_string(lib->major) + "." + std::to_string(lib->minor);
        listed.push_back({lib->libid, version});
        EXPECT_EQ(std::string(lib->name), describe(lib->libid, version)) << lib->libid;
        EXPECT_EQ(std::string(lib->fileName), win64Path(version));
        // The walk argument above is zero, so the type library file isn't read and both type lists
        // stay null.
        EXPECT_EQ(lib->coClasses, nullptr);
        EXPECT_EQ(lib->interfaces, nullptr);
    }
    // The records can go now, as Listed holds its own copies of the texts.
    freeLibraryList(&list);
    return listed;
}

std::vector<std::string> versionsOf(const std::vector<Listed> &listed)
{
    std::vector<std::string> versions;
    for (const Listed &l : listed)
        versions.push_back(l.version);
    return versions;
}

std::vector<std::string> libidsOf(const std::vector<Listed> &listed)
{
    std::vector<std::string> libids;
    for (const Listed &l : listed)
        libids.push_back(l.libid);
    return libids;
}

// The order in which the categories manager itself delivers the classes,
// asked category by category as discovery asks it.
std::vector<std::string> deliveredOrder(const std::vector<std::string> &clsids)
{
    // Keeps the place of first delivery: a class in both categories is delivered twice but entered
    // once, under the Sheet Packager category. Tests derive their expected order from this instead
    // of assuming one for the manager.
    std::vector<std::string> order;
    CoInitialize(NULL);
    for (int category : {SHEET_PACKAGER_SELECTION, OBJECT_PACKAGER_SELECTION}) {
        IEnumGUID *classes = NULL;
        // A category that can't be opened adds nothing; the callers' checks on the number of
        // entries then notice the gap.
        if (FAILED(openCategoryEnumerator(&classes, category)) || !classes)
            continue;
        GUID clsid;
        ULONG fetched = 0;
        // Asks for one class at a time; Next answers something other than S_OK once the
        // enumeration is used up.
        while (classes->Next(1, &clsid, &fetched) == S_OK && fetched == 1) {
            char text[GUID_TEXT_SIZE];
            guidText(clsid, text, sizeof text);
            bool ours = std::find(clsids.begin(), clsids.end(), text) != clsids.end();
            // The manager also delivers classes registered by others, so only the caller's are
            // kept.
            if (ours && std::find(order.begin(), order.end(), text) == order.end())
                order.push_back(text);
        }
        classes->Release();
    }
    CoUninitialize();
    return order;
}

TEST(Discovery, CategoriesAndNameFilter)
{
    RegistryGuard guard;
    std::string p = uniquePrefix("TsDisc");
    std::string lower = p;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    // Each row gets its own library from the default initialiser, and its class id once
    // registered. The filter has to equal the first word between dots, in the same case: "."
    // before the prefix does no harm, while lower case, "Pro" after it or "Pre" before it rules
    // the class out. The last row has a matching name but no category.
    struct {
        std::string viProgId;
        const char *category;
        bool matches;
        std::string libid = freshId();
        std::string clsid = "";
    } classes[] = {
        {p + ".Chart", sheet, true},
        {p + ".Chart.2", object, true},
        {"." + p + ".Lead", sheet, true},
        {lower + ".Chart", sheet, false},
        {p + "Pro.Chart", object, false},
        {"Pre" + p + ".Chart", object, false},
        {p + ".Loose", NULL, false},
    };
    std::map<std::string, std::string> libraryOfClass;
    std::vector<std::string> allClsids;
    for (auto &c : classes) {
        addVersion(guard, c.libid, "1.0");
        c.clsid = addClass(guard, c.viProgId, c.libid, c.category);
        libraryOfClass[c.clsid] = c.libid;
        allClsids.push_back(c.clsid);
    }

    // Walks the delivered classes and looks up the row of each, so the expected libraries stand in
    // delivery order while the rows that must not match drop out.
    std::vector<std::string> expected;
    for (const std::string &clsid : deliveredOrder(allClsids))
        for (const auto &c : classes)
            if (c.clsid == clsid && c.matches)
                expected.push_back(c.libid);
    // Three of the seven rows match. Without this check, a failed enumeration would give an empty
    // expectation that an empty result could satisfy.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(libidsOf(collect(p.c_str(), -1, 0, BOTH_PACKAGER_SELECTIONS)), expected);

    // Asking for one category at a time must split the three matches into two and one. The pair is
    // sorted because the order within a category is the manager's.
    std::vector<std::string> sheetOnly = libidsOf(collect(p.c_str(), -1, 0, SHEET_PACKAGER_SELECTION));
    std::vector<std::string> objectOnly = libidsOf(collect(p.c_str(), -1, 0, OBJECT_PACKAGER_SELECTION));
    std::sort(sheetOnly.begin(), sheetOnly.end());
    std::vector<std::string> expectedSheet = {classes[0].libid, classes[2].libid};
    std::sort(expectedSheet.begin(), expectedSheet.end());
    EXPECT_EQ(sheetOnly, expectedSheet);
    EXPECT_EQ(objectOnly, std::vector<std::string>{classes[1].libid});

    // An empty filter is not the same as a null one: it matches no class at all.
    EXPECT_TRUE(collect("", -1, 0, BOTH_PACKAGER_SELECTIONS).empty());

    // Without a filter every class of either category counts.
    std::vector<std::string> everything;
    // Called directly, as collect would check the names and paths of libraries that this test
    // didn't register. For the same reason the rows are only looked up in the result, not compared
    // with the whole of it.
    LibraryInfo *list = NULL;
    ASSERT_EQ(collectLibraries(NULL, -1, 0, 0, BOTH_PACKAGER_SELECTIONS, &list), S_OK);
    for (const LibraryInfo *lib = list; lib; lib = lib->next)
        everything.push_back(lib->libid);
    freeLibraryList(&list);
    for (const auto &c : classes) {
        bool listed = std::find(everything.begin(), everything.end(), c.libid) != everything.end();
        EXPECT_EQ(listed, c.category != NULL) << c.viProgId;
    }
}

TEST(Discovery, OneLibraryOfSeveralClassesIsListedOnceWhereFirstDelivered)
{
    // Five classes share two libraries, so the result must shrink to two entries, ordered by the
    // first class that leads to each.
    RegistryGuard guard;
    std::string p = uniquePrefix("TsDisc");
    std::string shared = freshId(), other = freshId();
    addVersion(guard, shared, "1.0");
    addVersion(guard, other, "1.0");
    std::vector<std::string> clsids = {
        addClass(guard, p + ".One", shared, sheet),
        addClass(guard, p + ".Two", other, object),
        addClass(guard, p + ".Three", shared, object),
        addClass(guard, p + ".Four", other, sheet),
        addClass(guard, p + ".Both", other, sheet),
    };
    // The fifth class now belongs to both categories, yet deliveredOrder must still count it once,
    // giving five entries and not six.
    ASSERT_TRUE(registerClassCategory(guard, clsids[4].c_str(), object));
    std::vector<std::string> order = deliveredOrder(clsids);
    ASSERT_EQ(order.size(), 5u);
    // One library is placed by whichever class came first, and the other must follow. If ".Four"
    // is delivered first, for example, the expected order is other, then shared.
    std::string firstLibrary = (order[0] == clsids[0] || order[0] == clsids[2]) ? shared : other;
    EXPECT_NE(order[0], clsids[1]); // the Sheet Packager category comes first
    std::vector<std::string> expected = {firstLibrary, firstLibrary == shared ? other : shared};
    EXPECT_EQ(libidsOf(collect(p.c_str(), -1, 0, BOTH_PACKAGER_SELECTIONS)), expected);
}

// The version keys to register, the selector passed to discovery, and the versions that must come
// back, in that order.
struct SelectorCase {
    std::vector<std::string> keys;
    int32_t major, minor;
    std::vector<std::string> listed;
};

TEST(Discovery, VersionSelectors)
{
    // A positive major asks for exactly that version: 2 and 1 give 2.1, while 3 and 0 give none. A
    // negative major lists every version and ignores the minor, as -1 and 9 show. Major 0 also
    // ignores the minor and gives a single version: 2.1 out of 1.0, 2.0 and 2.1, but 1.5 out of
    // 1.0, 1.5 and 2.0. Versions with major 0, and a key such as "x.1", are not listed. A major of
    // 70000 finds 65535.0.
    const SelectorCase cases[] = {
        {{"1.0", "2.0", "2.1"}, 2, 1, {"2.1"}},
        {{"1.0", "2.0", "2.1"}, 2, 0, {"2.0"}},
        {{"1.0", "2.0", "2.1"}, 3, 0, {}},
        {{"1.0", "2.0", "2.1"}, -1, 0, {"1.0", "2.0", "2.1"}},
        {{"1.0", "2.0", "2.1"}, 0, 7, {"2.1"}},
        {{"1.0", "1.5", "2.0"}, 0, 0, {"1.5"}},
        {{"1.0", "1.5", "2.0"}, -1, 9, {"1.0", "1.5", "2.0"}},
        {{"0.5", "1.0"}, -1, 0, {"1.0"}},
        {{"0.5"}, 0, 0, {}},
        {{"0.5"}, -1, 0, {}},
        {{"x.1", "1.2"}, -1, 0, {"1.2"}},
        {{"65535.0"}, 70000, -4, {"65535.0"}},
        {{"1.0"}, 1, 70000, {}},
    };
    for (const SelectorCase &c : cases) {
        SCOPED_TRACE("major " + std::to_string(c.major) + " minor " + std::to_string(c.minor) +
                     " first key " + c.keys[0]);
        // One guard per case, so that the keys of one case are gone before the next registers its
        // own.
        RegistryGuard guard;
        std::string p = uniquePrefix("TsDisc"), libid = freshId();
        for (const std::string &key : c.keys)
            addVersion(guard, libid, key);
        addClass(guard, p + ".Versioned", libid, sheet);
        std::vector<Listed> listed = collect(p.c_str(), c.major, c.minor, BOTH_PACKAGER_SELECTIONS);
        EXPECT_EQ(versionsOf(listed), c.listed);
        for (const Listed &l : listed)
            EXPECT_EQ(l.libid, libid);
    }
}

// A selected version whose entries are incomplete drops the whole library
// (nothing partial stays); the classes of other libraries are unaffected.
TEST(Discovery, BrokenVersionsDropTheLibrary)
{
    RegistryGuard guard;
    std::string p = uniquePrefix("TsDisc");

    std::string hexMinor = freshId(); // "1.a" reads as 1.0, whose key doesn't exist
    addVersion(guard, hexMinor, "1.a");
    std::string only32 = freshId(); // 1.0 for 64-bit, 2.0 only for 32-bit
    addVersion(guard, only32, "1.0");
    // Version 2.0 gets a description and a win32 path but no win64 one, which makes it incomplete
    // while 1.0 stays usable.
    ASSERT_TRUE(guard.setText("TypeLib\\" + only32 + "\\2.0", NULL, "Only 32"));
    ASSERT_TRUE(guard.setText("TypeLib\\" + only32 + "\\2.0\\0\\win32", NULL, "C:\\x32.tlb"));
    // This identifier gets a class below but no entry under TypeLib.
    std::string noTypeLibKey = freshId();
    // Here the library is complete and the class lacks its "Version" value; that alone must keep
    // the library out.
    std::string noVersionValue = freshId();
    addVersion(guard, noVersionValue, "1.0");
    std::string good = freshId();
    addVersion(guard, good, "1.0");

    addClass(guard, p + ".Hex", hexMinor, sheet);
    addClass(guard, p + ".Only32", only32, sheet);
    // A second class leads to the same library, so a library dropped for the first class must not
    // return through the second.
    addClass(guard, p + ".Only32Again", only32, object);
    addClass(guard, p + ".Missing", noTypeLibKey, object);
    addClass(guard, p + ".NoVersion", noVersionValue, sheet, NULL);
    addClass(guard, p + ".Good", good, object);

    // Only the library with the 32-bit version depends on the selector. Majors -1 and 0 both take
    // in its 2.0 entry, so it goes; major 1 with minor 0 selects 1.0 alone, and it stays. The call
    // returns S_OK in all three cases, since a dropped library is no failure of the whole.
    struct {
        int32_t major, minor;
        std::vector<std::string> libids;
    } cases[] = {
        {-1, 0, {good}},
        {0, 0, {good}},
        {1, 0, {only32, good}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.major);
        std::vector<std::string> listed = libidsOf(collect(p.c_str(), c.major, c.minor, BOTH_PACKAGER_SELECTIONS));
        std::vector<std::string> expected = c.libids;
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
    }
}

// A description or file path that fills its field without a terminating
// zero is refused, never cut: that library is dropped; one byte shorter
// fits whole.
TEST(Discovery, TextsThatFillTheirFields)
{
    RegistryGuard guard;
    std::string p = uniquePrefix("TsDisc");
    // One text at a time is taken to its limit while the other stays at 100 bytes. With its
    // terminator a description of 255 bytes takes 256, and a path of 511 takes 512.
    struct {
        size_t descriptionBytes, pathBytes;
        bool listed;
    } cases[] = {{255, 100, true}, {256, 100, false}, {100, 511, true}, {100, 512, false}};
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        std::string libid = freshId(), key = "TypeLib\\" + libid + "\\1.0";
        std::string description(c.descriptionBytes, 'd'), path(c.pathBytes, 'p');
        // Raw bytes without a terminator: exactly the field's size when full.
        ASSERT_TRUE(guard.setValue(key, NULL, REG_SZ, description.data(), (DWORD)description.size()));
        ASSERT_TRUE(guard.setValue(key + "\\0\\win64", NULL, REG_SZ, path.data(), (DWORD)path.size()));
        // The digits from the library id keep the ProgIDs of the four classes apart.
        addClass(guard, p + ".Fill" + libid.substr(1, 8), libid, sheet);
        if (c.listed)
            expected.push_back(libid);
    }
    // Called directly because these descriptions don't follow the pattern that collect checks.
    LibraryInfo *list = NULL;
    ASSERT_EQ(collectLibraries(p.c_str(), -1, 0, 0, BOTH_PACKAGER_SELECTIONS, &list), S_OK);
    std::vector<std::string> listed;
    for (const LibraryInfo *lib = list; lib; lib = lib->next) {
        listed.push_back(lib->libid);
        // The full lengths show that nothing was cut; either length is accepted, since the order
        // of the libraries isn't known.
        EXPECT_TRUE(strlen(lib->name) == 255 || strlen(lib->name) == 100);
        EXPECT_TRUE(strlen(lib->fileName) == 511 || strlen(lib->fileName) == 100);
    }
    freeLibraryList(&list);
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

TEST(Discovery, WalkFillsFromTheFileOrDropsTheLibrary)
{
    RegistryGuard guard;
    std::string p = uniquePrefix("TsDisc");
    std::string present = freshId(), missing = freshId();
    std::string file = fixtureTypeLibPath("survey_empty");
    ASSERT_TRUE(registerTypeLib(guard, present.c_str(), "1.0", "Empty fixture", file.c_str()));
    // The registry entries are complete, so only the attempt to load the file can drop this
    // library.
    ASSERT_TRUE(registerTypeLib(guard, missing.c_str(), "1.0", "Missing file",
                                "C:\\no\\such\\file.tlb"));
    addClass(guard, p + ".Present", present, sheet);
    addClass(guard, p + ".Missing", missing, object);

    LibraryInfo *list = NULL;
    // The fourth argument, 1, turns on the walk through the library file.
    ASSERT_EQ(collectLibraries(p.c_str(), -1, 0, 1, BOTH_PACKAGER_SELECTIONS, &list), S_OK);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::string(list->libid), present);
    // The name is still the registered description, although the version below comes from the
    // file.
    EXPECT_EQ(std::string(list->name), "Empty fixture");
    EXPECT_EQ(std::string(list->fileName), file);
    EXPECT_EQ(list->major, 4); // the file's own version replaces the key's
    EXPECT_EQ(list->minor, 2);
    EXPECT_EQ(list->interfaces, nullptr);
    EXPECT_EQ(list->coClasses, nullptr);
    EXPECT_EQ(list->next, nullptr);
    freeLibraryList(&list);
}

TEST(Discovery, ComInitialisationOnlyWhenTheThreadHadNone)
{
    RegistryGuard guard;
    std::string p = uniquePrefix("TsDisc"), libid = freshId();
    addVersion(guard, libid, "1.0");
    addClass(guard, p + ".Com", libid, sheet);

    // CoInitialize tells the state of the thread: S_OK means it had no COM before, S_FALSE that it
    // already had. If collect left its own initialisation behind, the next line would see S_FALSE.
    EXPECT_EQ(collect(p.c_str(), -1, 0, BOTH_PACKAGER_SELECTIONS).size(), 1u);
    EXPECT_EQ(CoInitialize(NULL), S_OK); // nothing left initialised
    EXPECT_EQ(collect(p.c_str(), -1, 0, BOTH_PACKAGER_SELECTIONS).size(), 1u);
    EXPECT_EQ(CoInitialize(NULL), S_FALSE); // still ours, once
    // S_FALSE counts as a successful initialisation too, so two calls are needed to undo the two
    // above.
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(NULL), S_OK); // and we ended it
    CoUninitialize();

    // In a multithreaded apartment a request for the other model is refused with
    // RPC_E_CHANGED_MODE. Discovery must still work there, and a refused call adds no count, so
    // one CoUninitialize is enough at the end.
    ASSERT_EQ(CoInitializeEx(NULL, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(collect(p.c_str(), -1, 0, BOTH_PACKAGER_SELECTIONS).size(), 1u);
    EXPECT_EQ(CoInitialize(NULL), RPC_E_CHANGED_MODE); // the apartment was left alone
    CoUninitialize();
}

TEST(Discovery, RefusedRequests)
{
    EXPECT_EQ(collectLibraries(NULL, -1, 0, 0, BOTH_PACKAGER_SELECTIONS, NULL), E_INVALIDARG);
    // The marker must turn into null even though the request is refused, so that a caller can free
    // or walk the list regardless.
    LibraryInfo *list = reinterpret_cast<LibraryInfo *>(1);
    EXPECT_EQ(collectLibraries(NULL, -1, 0, 0, 0, &list), E_INVALIDARG);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(openCategoryEnumerator(NULL, BOTH_PACKAGER_SELECTIONS), E_INVALIDARG);

    // Set to the marker again, which has to be gone after the unknown identifier. A null or empty
    // identifier is a bad argument, whereas a well-formed one that isn't registered gives E_FAIL.
    list = reinterpret_cast<LibraryInfo *>(1);
    EXPECT_EQ(addLibraryVersions(NULL, -1, 0, 0, &list), E_INVALIDARG);
    EXPECT_EQ(addLibraryVersions(freshId().c_str(), -1, 0, 0, NULL), E_INVALIDARG);
    EXPECT_EQ(addLibraryVersions(freshId().c_str(), -1, 0, 0, &list), E_FAIL);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(addLibraryVersions("", -1, 0, 0, &list), E_INVALIDARG);
    EXPECT_EQ(list, nullptr);
}

} // namespace
