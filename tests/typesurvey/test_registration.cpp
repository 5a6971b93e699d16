// Registration operations against the prefix's real registry and
// Component Categories Manager.  Every test works on identifiers of its
// own, made fresh, and removes what it wrote.
#include <gtest/gtest.h>

#include <comcat.h>
#include <string.h>

#include <string>
#include <vector>

#include "discovery.h"
#include "registration.h"
#include "support/fixture_ids.h"
#include "support/fixture_registry.h"

namespace {

GUID freshGuid()
{
    GUID guid;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and won't compile
    // in a function that has to return one.
    EXPECT_EQ(CoCreateGuid(&guid), S_OK);
    return guid;
}

std::string textOf(REFGUID guid)
{
    char text[GUID_TEXT_SIZE];
    guidText(guid, text, sizeof text);
    return text;
}

// Appends the first eight hex digits of a new GUID, which keeps keys of separate runs apart. The
// zero at index 8 replaces the first hyphen, so the stem TsReg gives a name of 13 characters.
std::string uniqueName(const char *stem)
{
    char bare[GUID_TEXT_SIZE];
    newGuidTextBare(bare, sizeof bare);
    bare[8] = '\0';
    return std::string(stem) + bare;
}

// Any failure to open the key counts as absent, not only a key that isn't there.
bool keyExists(const std::string &path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The present flag tells a value that doesn't exist from one that exists with no bytes.
struct RawValue {
    bool present = false;
    DWORD type = 0;
    std::string bytes;
};

// A null name reads the key's default value. An absent key, an absent value and data over 2048
// bytes all come back with present false.
RawValue readValue(const std::string &path, const char *name)
{
    RawValue value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    char data[2048];
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, NULL, &value.type, (BYTE *)data, &size) == ERROR_SUCCESS) {
        value.present = true;
        // Copies by count, so the terminating zero and any zeros inside the data are kept for
        // comparison.
        value.bytes.assign(data, size);
    }
    RegCloseKey(key);
    return value;
}

// A text value as this system writes it: REG_SZ, terminator counted.
void expectText(const std::string &path, const char *name, const std::string &text)
{
    RawValue value = readValue(path, name);
    SCOPED_TRACE(path + " : " + (name ? name : "(default)"));
    // Ends only this helper when the value is absent; the calling test goes on with its next
    // check.
    ASSERT_TRUE(value.present);
    EXPECT_EQ(value.type, (DWORD)REG_SZ);
    // The stored size includes the zero, so 1.0 takes four bytes and an empty text takes one.
    EXPECT_EQ(value.bytes, text + std::string(1, '\0'));
}

// Writes the key's own values first and then each sub key in turn, depth first, with the full path
// in brackets. A REG_SZ value v holding y appears as v=1:y followed by its zero byte.
void dumpKey(HKEY key, const std::string &path, std::string &out)
{
    out += "[" + path + "]\n";
    for (DWORD i = 0;; ++i) {
        char name[256], data[4096];
        // The enumeration call overwrites the sizes with the lengths it found, so they have to be
        // set to the full buffers again for every value.
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, NULL, &type, (BYTE *)data, &dataSize) !=
            ERROR_SUCCESS)
            break;
        out += std::string(name) + "=" + std::to_string(type) + ":" +
               std::string(data, dataSize) + "\n";
    }
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Reset on each pass for the same reason as the sizes above.
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameSize, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        HKEY child;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            dumpKey(child, path + "\\" + name, out);
            RegCloseKey(child);
        }
    }
}

// Every key, value, type and byte below the given paths.
std::string snapshot(const std::vector<std::string> &paths)
{
    std::string out;
    for (const std::string &path : paths) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            // An absent key leaves a line of its own, so a snapshot taken before registration can
            // be compared with one taken after removal.
            out += "[" + path + "] absent\n";
            continue;
        }
        dumpKey(key, path, out);
        RegCloseKey(key);
    }
    return out;
}

// Gives the file name alone, without its directory, as a caller would name the module.
std::string thisProgramName()
{
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, sizeof path);
    const char *slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// GetModuleHandleA finds only modules already loaded in this process. For others it returns null,
// and the path would then be that of the program itself, so pass loaded modules only.
std::string modulePath(const char *name)
{
    char path[MAX_PATH];
    GetModuleFileNameA(GetModuleHandleA(name), path, sizeof path);
    return path;
}

// One component's identifiers and the keys it owns.
struct Component {
    // Members are initialised in the order declared, so clsid and viProgId must stay above the
    // strings built from them. A viProgId of TsReg1A2B3C4D gives the progId TsReg1A2B3C4D.1.
    GUID clsid = freshGuid();
    GUID libid = freshGuid();
    std::string viProgId = uniqueName("TsReg");
    std::string progId = viProgId + ".1";
    std::string classKey = "CLSID\\" + textOf(clsid);
    std::string appKey = "AppID\\" + textOf(clsid);

    // These four roots hold what a registration writes for the component; the sub keys are reached
    // through them by snapshot.
    std::vector<std::string> keys() const { return {classKey, appKey, viProgId, progId}; }
    HRESULT registerAs(const char *module, uint16_t major = 1, uint16_t minor = 0) const
    {
        return registerServer(module, clsid, libid, major, minor, "Sample Widget",
                              viProgId.c_str(), progId.c_str(), "Both");
    }
    HRESULT unregister() const
    {
        return unregisterServer(clsid, viProgId.c_str(), progId.c_str());
    }
};

TEST(GuidText, ParseForms)
{
    const GUID expected = {0x12AB34CD, 0x5678, 0x9ABC, {0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
    // Braces, letter case, spaces and hyphens don't matter: the fourth form doubles a hyphen and
    // splits digit pairs with spaces, the fifth leaves out the last hyphen, and all give the same
    // GUID.
    const char *forms[] = {
        "{12AB34CD-5678-9ABC-DEF0-123456789ABC}",
        "12AB34CD-5678-9ABC-DEF0-123456789ABC",
        "{12ab34cd-5678-9abc-def0-123456789abc}",
        "  {12AB34CD - 5678 -- 9ABC-DE F0-12 34 56 78 9A BC}",
        "12AB34CD-5678-9ABC-DEF0123456789ABC",
    };
    for (const char *form : forms) {
        SCOPED_TRACE(form);
        GUID guid;
        EXPECT_EQ(parseGuidText(form, &guid), 1);
        EXPECT_TRUE(IsEqualGUID(guid, expected));
    }
}

TEST(GuidText, ParseIncompleteKeepsWhatWasRead)
{
    // Bytes are taken in whole pairs of digits. In the second case the last group ends in a single
    // B, which is dropped, so the result equals that of the first case.
    struct {
        const char *text;
        GUID partial;
    } cases[] = {
        {"{12AB34CD-5678-9ABC-DEF0-123456789A}", {0x12AB34CD, 0x5678, 0x9ABC, {0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0}}},
        {"{12AB34CD-5678-9ABC-DEF0-123456789AB}", {0x12AB34CD, 0x5678, 0x9ABC, {0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0}}},
        {"{12AB34CD}", {0x12AB34CD, 0, 0, {0}}},
        {"12AB34CD-5678", {0x12AB34CD, 0x5678, 0, {0}}},
        {"", {0, 0, 0, {0}}},
        {"{-}", {0, 0, 0, {0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        GUID guid;
        // Filled with ones so that the zeros expected in unread fields must have been written by
        // the parser.
        memset(&guid, 0xFF, sizeof guid);
        EXPECT_EQ(parseGuidText(c.text, &guid), 0);
        EXPECT_TRUE(IsEqualGUID(guid, c.partial));
    }
    GUID guid;
    memset(&guid, 0xFF, sizeof guid);
    // A null text still clears the output, while a null output is simply refused.
    EXPECT_EQ(parseGuidText(NULL, &guid), 0);
    EXPECT_TRUE(IsEqualGUID(guid, GUID_NULL));
    EXPECT_EQ(parseGuidText("{12AB34CD-5678-9ABC-DEF0-123456789ABC}", NULL), 0);
}

TEST(GuidText, NewTextSizes)
{
    char text[64];
    memset(text, '#', sizeof text);
    // The text needs 38 characters and a zero, so 38 is one short. The call then reports the 39 it
    // needs through length and leaves the buffer untouched.
    int32_t length = 38;
    EXPECT_EQ(newGuidText(text, &length), -3);
    EXPECT_EQ(length, 39);
    EXPECT_EQ(text[0], '#');
    EXPECT_EQ(newGuidText(NULL, &length), -1);
    EXPECT_EQ(newGuidText(text, NULL), -1);

    for (int32_t size : {39, 64}) {
        // Length goes in as the buffer size and comes back as the text length, 38 without the
        // zero, so it must be set again before each call.
        length = size;
        ASSERT_EQ(newGuidText(text, &length), 0);
        EXPECT_EQ(length, 38);
        ASSERT_EQ(strlen(text), 38u);
        EXPECT_EQ(text[0], '{');
        EXPECT_EQ(text[37], '}');
        // Covers the 36 characters between the braces and admits upper-case digits only.
        EXPECT_EQ(strspn(text + 1, "0123456789ABCDEF-"), 36u);
        GUID guid;
        EXPECT_EQ(parseGuidText(text, &guid), 1);
        EXPECT_EQ(textOf(guid), text);
    }

    char first[64], second[64];
    ASSERT_EQ(newGuidTextBare(first, sizeof first), first);
    ASSERT_EQ(newGuidTextBare(second, sizeof second), second);
    EXPECT_EQ(strlen(first), 36u);
    EXPECT_STRNE(first, second);
    // The bare text has 36 characters, yet a size of 38 is refused, so callers must offer more
    // than the text and its zero would take.
    EXPECT_EQ(newGuidTextBare(first, 38), nullptr);
}

TEST(GuidText, ClassAndInterfaceTextsAgreeAndRefuseShortBuffers)
{
    GUID guid = freshGuid();
    char classText[GUID_TEXT_SIZE], plainText[GUID_TEXT_SIZE];
    EXPECT_EQ(classIdText(guid, classText, sizeof classText), S_OK);
    EXPECT_EQ(guidText(guid, plainText, sizeof plainText), 38u);
    EXPECT_STREQ(classText, plainText);

    // One byte short of the size that works. Both functions refuse it and leave an empty string,
    // unlike newGuidText, which leaves a short buffer as it was.
    char shortText[GUID_TEXT_SIZE - 1];
    memset(shortText, '#', sizeof shortText);
    EXPECT_EQ(classIdText(guid, shortText, sizeof shortText), E_INVALIDARG);
    EXPECT_EQ(shortText[0], '\0');
    memset(shortText, '#', sizeof shortText);
    EXPECT_EQ(guidText(guid, shortText, sizeof shortText), 0u);
    EXPECT_EQ(shortText[0], '\0');
}

TEST(RegistryPrimitives, DeleteKeyTree)
{
    std::string root = uniqueName("TsRegTree");
    EXPECT_EQ(deleteKeyTree(HKEY_CLASSES_ROOT, root.c_str()), ERROR_FILE_NOT_FOUND);

    // Gives the tree branches of different depth and two siblings under a\b, so the deletion has
    // to empty each level before its parent can go.
    const char *nested[] = {"a\\b\\c", "a\\b\\d", "a\\e", "f"};
    for (const char *sub : nested)
        ASSERT_EQ(createClassesKey(root.c_str(), sub, "x"), 1);
    ASSERT_EQ(setClassesValue((root + "\\a\\b").c_str(), "v", "y"), 1);
    EXPECT_EQ(deleteKeyTree(HKEY_CLASSES_ROOT, root.c_str()), ERROR_SUCCESS);
    EXPECT_FALSE(keyExists(root));

    // An empty path names the parent itself: refused, nothing removed.
    ASSERT_EQ(createClassesKey(root.c_str(), "kept", NULL), 1);
    HKEY parent;
    // Opens the root itself, so an empty path given with this handle would mean the very key that
    // holds kept.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, root.c_str(), 0, KEY_ALL_ACCESS, &parent), 0);
    EXPECT_EQ(deleteKeyTree(parent, ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(deleteKeyTree(parent, NULL), ERROR_INVALID_PARAMETER);
    RegCloseKey(parent);
    EXPECT_TRUE(keyExists(root + "\\kept"));
    EXPECT_EQ(deleteKeyTree(HKEY_CLASSES_ROOT, root.c_str()), ERROR_SUCCESS);
}

TEST(RegistryPrimitives, CreateAndSetRefuseWhatTheyCannotDo)
{
    std::string root = uniqueName("TsRegPrim");
    EXPECT_EQ(setClassesValue(root.c_str(), "v", "x"), 0); // key absent
    EXPECT_FALSE(keyExists(root));

    // Root, separator and this name add up to exactly REGISTRATION_PATH_SIZE characters, which
    // leaves no room for the zero. The refusal must come before the root key is created.
    std::string longName(REGISTRATION_PATH_SIZE - root.size() - 1, 'k');
    EXPECT_EQ(createClassesKey(root.c_str(), longName.c_str(), "x"), 0);
    EXPECT_FALSE(keyExists(root));
    EXPECT_EQ(createClassesKey("", NULL, "x"), 0);
    EXPECT_EQ(createClassesKey(NULL, "sub", "x"), 0);

    // A null text creates the key without a default value, whereas an empty text, as set below for
    // named, stores a value of one zero byte.
    ASSERT_EQ(createClassesKey(root.c_str(), NULL, NULL), 1);
    EXPECT_FALSE(readValue(root, NULL).present);
    ASSERT_EQ(createClassesKey(root.c_str(), NULL, "text"), 1);
    expectText(root, NULL, "text");
    ASSERT_EQ(setClassesValue(root.c_str(), "named", ""), 1);
    expectText(root, "named", "");
    EXPECT_EQ(deleteKeyTree(HKEY_CLASSES_ROOT, root.c_str()), ERROR_SUCCESS);
}

TEST(RegisterServer, LayoutByModuleKind)
{
    std::string program = thisProgramName();
    // Replaces the last four characters with .EXE. It still names this loaded program, but the
    // table expects it to be registered as an in-process server, so the choice depends on the case
    // of the extension.
    std::string shouted = program.substr(0, program.size() - 4) + ".EXE";
    struct {
        std::string module;
        bool localServer;
    } cases[] = {{program, true}, {shouted, false}, {"ole32.dll", false}};

    for (const auto &c : cases) {
        SCOPED_TRACE(c.module);
        Component comp;
        ASSERT_EQ(comp.registerAs(c.module.c_str()), S_OK);
        std::string clsid = textOf(comp.clsid);
        expectText(comp.classKey, NULL, "Sample Widget");
        expectText(comp.appKey, NULL, "Sample Widget");
        expectText(comp.classKey, "AppID", clsid);
        expectText(comp.appKey, "DllSurrogate", "");
        std::string path = modulePath(c.module.c_str());
        // The two server keys exclude each other, and ThreadingModel is checked only beneath
        // InprocServer32.
        if (c.localServer) {
            expectText(comp.classKey + "\\LocalServer32", NULL, path);
            EXPECT_FALSE(keyExists(comp.classKey + "\\InprocServer32"));
        } else {
            expectText(comp.classKey + "\\InprocServer32", NULL, path);
            expectText(comp.classKey + "\\InprocServer32", "ThreadingModel", "Both");
            EXPECT_FALSE(keyExists(comp.classKey + "\\LocalServer32"));
        }
        // The links run both ways: the class names both ProgIDs, each ProgID names the class, and
        // CurVer leads from the version-independent name to the versioned one.
        expectText(comp.classKey + "\\ProgID", NULL, comp.progId);
        expectText(comp.classKey + "\\VersionIndependentProgID", NULL, comp.viProgId);
        expectText(comp.classKey + "\\TypeLib", NULL, textOf(comp.libid));
        expectText(comp.classKey + "\\TypeLib", "Version", "1.0");
        expectText(comp.viProgId, NULL, "Sample Widget");
        expectText(comp.viProgId + "\\CLSID", NULL, clsid);
        expectText(comp.viProgId + "\\CurVer", NULL, comp.progId);
        expectText(comp.progId, NULL, "Sample Widget");
        expectText(comp.progId + "\\CLSID", NULL, clsid);
        // A single call has to remove all four roots whichever server key was written.
        EXPECT_EQ(comp.unregister(), S_OK);
        for (const std::string &key : comp.keys())
            EXPECT_FALSE(keyExists(key)) << key;
    }
}

TEST(RegisterServer, VersionValueForms)
{
    // Both parts are plain decimal numbers without padding, so 2 and 10 give 2.10. The largest
    // 16-bit values must fit whole.
    struct {
        uint16_t major, minor;
        const char *text;
    } cases[] = {{1, 0, "1.0"}, {65535, 65535, "65535.65535"}, {2, 10, "2.10"}, {0, 0, "0.0"}};
    for (const auto &c : cases) {
        Component comp;
        ASSERT_EQ(comp.registerAs("ole32.dll", c.major, c.minor), S_OK);
        expectText(comp.classKey + "\\TypeLib", "Version", c.text);
        EXPECT_EQ(comp.unregister(), S_OK);
    }
}

TEST(RegisterServer, TwiceRewritesTheSameKeys)
{
    Component comp;
    ASSERT_EQ(comp.registerAs("ole32.dll"), S_OK);
    // The snapshot includes types and raw bytes, so the second registration may neither add a key
    // nor change a value.
    std::string first = snapshot(comp.keys());
    ASSERT_EQ(comp.registerAs("ole32.dll"), S_OK);
    EXPECT_EQ(snapshot(comp.keys()), first);
    EXPECT_EQ(comp.unregister(), S_OK);
}

TEST(RegisterServer, RefusedRequestsWriteNothing)
{
    Component comp;
    // The identifiers are fresh, so this holds four absent lines, and any key left by a refused
    // request would show up as a difference.
    std::string absent = snapshot(comp.keys());
    // Fills the path size completely, with no room left for a zero.
    std::string longProgId(REGISTRATION_PATH_SIZE, 'p');
    // Modules that aren't found give E_FAIL; bad arguments give E_INVALIDARG. The later rows pair
    // a good module with a bad ProgID, so the names have to be checked before the class keys are
    // written. A ProgID with a backslash is refused because it would name a nested key.
    struct {
        const char *module;
        const char *viProgId;
        const char *progId;
        HRESULT expected;
    } cases[] = {
        {"no-such-module.dll", comp.viProgId.c_str(), comp.progId.c_str(), E_FAIL},
        {NULL, comp.viProgId.c_str(), comp.progId.c_str(), E_INVALIDARG},
        {"ole32.dll", "", comp.progId.c_str(), E_INVALIDARG},
        {"ole32.dll", comp.viProgId.c_str(), NULL, E_INVALIDARG},
        {"ole32.dll", comp.viProgId.c_str(), longProgId.c_str(), E_INVALIDARG},
        {"ole32.dll", "Nested\\Key", comp.progId.c_str(), E_INVALIDARG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.module ? c.module : "(null)");
        EXPECT_EQ(registerServer(c.module, comp.clsid, comp.libid, 1, 0, "Sample", c.viProgId,
                                 c.progId, "Both"),
                  c.expected);
        EXPECT_EQ(snapshot(comp.keys()), absent);
    }
}

TEST(UnregisterServer, NeverRegisteredAndEmptyNames)
{
    Component comp;
    // Nothing was registered, and removing nothing counts as success, so cleanup can be repeated
    // freely.
    EXPECT_EQ(comp.unregister(), S_OK);
    EXPECT_EQ(unregisterSheetPackagerComponent(comp.clsid, comp.viProgId.c_str(),
                                               comp.progId.c_str()),
              S_OK);

    // Empty ProgIDs name nothing to delete, never the root of the classes.
    ASSERT_EQ(comp.registerAs("ole32.dll"), S_OK);
    EXPECT_EQ(unregisterServer(comp.clsid, "", NULL), S_OK);
    EXPECT_FALSE(keyExists(comp.classKey));
    EXPECT_FALSE(keyExists(comp.appKey));
    EXPECT_TRUE(keyExists("CLSID"));
    // The ProgID keys remain because that call wasn't given their names. The full call below
    // removes them although the class keys are already gone.
    EXPECT_TRUE(keyExists(comp.viProgId));
    EXPECT_EQ(comp.unregister(), S_OK);
    EXPECT_FALSE(keyExists(comp.viProgId));
    EXPECT_FALSE(keyExists(comp.progId));
}

TEST(Categories, RegisterQueryAndRemove)
{
    GUID category = freshGuid();
    std::string key = "Component Categories\\" + textOf(category);
    EXPECT_FALSE(isCategoryRegistered(category));
    ASSERT_EQ(registerCategory(category, L"Sample Category"), S_OK);
    EXPECT_TRUE(isCategoryRegistered(category));
    expectText(key, "409", "Sample Category");
    EXPECT_EQ(unregisterCategory(category), S_OK);
    EXPECT_FALSE(isCategoryRegistered(category));

    // The longest accepted description has one character less than the limit, which leaves room
    // for its zero; at the limit itself the call is refused and no category appears.
    std::wstring longest(REGISTRATION_DESCRIPTION_LIMIT - 1, L'd');
    ASSERT_EQ(registerCategory(category, longest.c_str()), S_OK);
    expectText(key, "409", std::string(longest.size(), 'd'));
    EXPECT_EQ(unregisterCategory(category), S_OK);

    std::wstring tooLong(REGISTRATION_DESCRIPTION_LIMIT, L'd');
    EXPECT_EQ(registerCategory(category, tooLong.c_str()), E_INVALIDARG);
    EXPECT_FALSE(isCategoryRegistered(category));

    // A null description is accepted and still registers the category.
    ASSERT_EQ(registerCategory(category, NULL), S_OK);
    EXPECT_TRUE(isCategoryRegistered(category));
    EXPECT_EQ(unregisterCategory(category), S_OK);
    // The second removal finds no category and still succeeds.
    EXPECT_EQ(unregisterCategory(category), S_OK);
}

// COM is initialised by an operation only when the thread had none, and
// left as it was found.
TEST(Categories, ComInitialisationIsBalanced)
{
    GUID category = freshGuid();
    ASSERT_EQ(registerCategory(category, L"x"), S_OK);
    // S_OK means that the thread had no COM until this call; if registerCategory had left it
    // initialised, this would be S_FALSE.
    EXPECT_EQ(CoInitialize(NULL), S_OK); // the operation left none behind
    CoUninitialize();

    ASSERT_EQ(CoInitialize(NULL), S_OK);
    EXPECT_EQ(unregisterCategory(category), S_OK);
    EXPECT_EQ(CoInitialize(NULL), S_FALSE); // still initialised
    // S_FALSE also counts as a successful initialisation, so two calls are needed to match the two
    // above.
    CoUninitialize();
    CoUninitialize();
}

TEST(Categories, ClassMembership)
{
    GUID category = freshGuid();
    Component comp;
    ASSERT_EQ(comp.registerAs("ole32.dll"), S_OK);
    // Membership is a sub key of the class named after the category, so the class has to be
    // registered first.
    std::string member = comp.classKey + "\\Implemented Categories\\" + textOf(category);
    ASSERT_EQ(setClassCategory(category, comp.clsid, true), S_OK);
    EXPECT_TRUE(keyExists(member));
    ASSERT_EQ(setClassCategory(category, comp.clsid, false), S_OK);
    EXPECT_FALSE(keyExists(member));
    EXPECT_EQ(comp.unregister(), S_OK);
}

// Register, unregister, remove the category: every key concerned is
// exactly as it was.
TEST(RoundTrip, LeavesTheRegistryAsItWas)
{
    GUID category = freshGuid();
    Component comp;
    std::vector<std::string> concerned = comp.keys();
    // The category key lies outside the component's own four roots and has to be added by hand.
    concerned.push_back("Component Categories\\" + textOf(category));
    std::string before = snapshot(concerned);

    ASSERT_EQ(registerCategory(category, L"Round Trip Components"), S_OK);
    ASSERT_EQ(comp.registerAs("ole32.dll"), S_OK);
    ASSERT_EQ(setClassCategory(category, comp.clsid, true), S_OK);
    // Makes sure that the snapshot does react to registration; otherwise the equality at the end
    // would prove nothing.
    ASSERT_NE(snapshot(concerned), before);

    // Undoes the steps in reverse, so the membership is withdrawn while the class key that holds
    // it still exists.
    EXPECT_EQ(setClassCategory(category, comp.clsid, false), S_OK);
    EXPECT_EQ(comp.unregister(), S_OK);
    EXPECT_EQ(unregisterCategory(category), S_OK);
    EXPECT_EQ(snapshot(concerned), before);
}

// The bound component operations on the real categories.  The category
// key stays if another component had registered it; otherwise it goes.
TEST(RoundTrip, PackagerComponentsInBothCategories)
{
    // Pairs each category with its own functions, so one loop serves both. The register functions
    // take no threading model; the check for Both below shows which one they set.
    struct {
        const GUID *category;
        HRESULT (*registerComponent)(const char *, REFCLSID, REFGUID, uint16_t, uint16_t,
                                     const char *, const char *, const char *);
        HRESULT (*unregisterComponent)(REFCLSID, const char *, const char *);
        HRESULT (*unregisterBoundCategory)(void);
    } cases[] = {
        {&SHEET_PACKAGER_CATEGORY, registerSheetPackagerComponent,
         unregisterSheetPackagerComponent, unregisterSheetPackagerCategory},
        {&OBJECT_PACKAGER_CATEGORY, registerObjectPackagerComponent,
         unregisterObjectPackagerComponent, unregisterObjectPackagerCategory},
    };
    for (const auto &c : cases) {
        Component comp;
        // These categories are shared with whatever else is registered on the system, so the test
        // notes their state and removes only one that it brought in itself.
        bool categoryWasThere = isCategoryRegistered(*c.category);
        std::string before = snapshot(comp.keys());
        std::string member = comp.classKey + "\\Implemented Categories\\" + textOf(*c.category);
        // The second round registers over existing keys and an existing category and must succeed
        // in the same way.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(c.registerComponent("ole32.dll", comp.clsid, comp.libid, 1, 0, "Sample",
                                          comp.viProgId.c_str(), comp.progId.c_str()),
                      S_OK);
            EXPECT_TRUE(isCategoryRegistered(*c.category));
            EXPECT_TRUE(keyExists(member));
            expectText(comp.classKey + "\\InprocServer32", "ThreadingModel", "Both");
        }
        EXPECT_EQ(c.unregisterComponent(comp.clsid, comp.viProgId.c_str(), comp.progId.c_str()),
                  S_OK);
        // Covers the component's keys only; the category is dealt with separately below.
        EXPECT_EQ(snapshot(comp.keys()), before);
        if (!categoryWasThere) {
            EXPECT_EQ(c.unregisterBoundCategory(), S_OK);
        }
    }
}

TEST(UnregisterLibrary, RemovesEveryListedClass)
{
    EXPECT_EQ(unregisterLibrary(NULL), E_INVALIDARG);

    bool categoryWasThere = isObjectPackagerCategoryRegistered();
    Component first, second;
    for (const Component *comp : {&first, &second})
        ASSERT_EQ(registerObjectPackagerComponent("ole32.dll", comp->clsid, comp->libid, 1, 0,
                                                  "Sample", comp->viProgId.c_str(),
                                                  comp->progId.c_str()),
                  S_OK);

    // Zero-initialised, so the links are null and the texts empty until set. The records live on
    // the stack, so they must not be passed to freeLibraryList.
    LibraryInfo library{};
    CoClassInfo classes[3]{};
    strcpy(library.libid, textOf(first.libid).c_str());
    library.major = 1;
    library.coClasses = &classes[0];
    const Component *comps[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        strcpy(classes[i].clsid, textOf(comps[i]->clsid).c_str());
        strcpy(classes[i].progId, comps[i]->progId.c_str());
        strcpy(classes[i].versionIndependentProgId, comps[i]->viProgId.c_str());
        // Links 0 to 1 and 1 to 2. The third record keeps its null link and ends the list.
        classes[i].next = &classes[i + 1];
    }
    // A class whose identifier doesn't read whole is left alone.
    std::string kept = uniqueName("TsRegKept");
    ASSERT_EQ(createClassesKey(kept.c_str(), NULL, "kept"), 1);
    // Cut off inside the second group, so it can't be read as a whole GUID. The ProgID names a key
    // that exists, which shows that the entire entry is skipped and not just its class key.
    strcpy(classes[2].clsid, "{00000000-0000");
    strcpy(classes[2].progId, kept.c_str());

    // The skipped entry doesn't turn the result into a failure.
    EXPECT_EQ(unregisterLibrary(&library), S_OK);
    for (const Component *comp : comps)
        for (const std::string &key : comp->keys())
            EXPECT_FALSE(keyExists(key)) << key;
    EXPECT_TRUE(keyExists(kept));
    EXPECT_EQ(deleteKeyTree(HKEY_CLASSES_ROOT, kept.c_str()), ERROR_SUCCESS);
    if (!categoryWasThere) {
        EXPECT_EQ(unregisterObjectPackagerCategory(), S_OK);
    }
}

// The members fixture's library as discovery finds it through the Object
// Packager category: unregistering it removes every class it lists, with
// their application and ProgID keys.
TEST(UnregisterLibrary, LibraryFoundThroughDiscovery)
{
    // Declared before the registry guard and so destroyed after it, which holds the lock until the
    // guard is gone.
    FixtureLock lock("survey_members");
    RegistryGuard registry;
    ASSERT_TRUE(registerFixture(registry, membersFixture));
    const char *object = "{4D7FBA78-6F88-46EF-ACB6-04B777D7D034}";
    // Only this one class joins the category, yet the checks at the end expect every class of the
    // fixture to be removed.
    ASSERT_TRUE(registerClassCategory(registry, members::membersClass, object));
    // Gives each class an application key, so that its absence at the end shows it was removed.
    for (const ClassEntry &entry : membersFixture.classes)
        ASSERT_TRUE(registry.setText(std::string("AppID\\") + entry.clsid, NULL, "Fixture"));

    LibraryInfo *list = NULL;
    ASSERT_EQ(collectLibraries("SurveyMembers", -1, 0, 1, BOTH_PACKAGER_SELECTIONS, &list), S_OK);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->coClasses, nullptr);
    EXPECT_EQ(unregisterLibrary(list), S_OK);
    // Unregistering works on the registry and leaves the list with the caller, who still has to
    // free it.
    freeLibraryList(&list);

    for (const ClassEntry &entry : membersFixture.classes) {
        SCOPED_TRACE(entry.clsid);
        EXPECT_FALSE(keyExists(std::string("CLSID\\") + entry.clsid));
        EXPECT_FALSE(keyExists(std::string("AppID\\") + entry.clsid));
        EXPECT_FALSE(keyExists(entry.progId));
        EXPECT_FALSE(keyExists(entry.versionIndependentProgId));
    }
}

} // namespace
