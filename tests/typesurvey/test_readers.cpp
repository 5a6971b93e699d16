/*
 * Drives the registry readers for classes and interfaces, and the version text parser, through
 * tables of prepared input. In the class and interface tables each case opens a heap scope and a
 * registry guard, writes its keys through the guard, calls the reader, compares the code and the
 * record, then frees the record and requires a live count of zero. A failed read must leave the
 * caller's pointer null. Two more tests cover null slots with exhausted memory, and the version
 * parser on plain text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "readers.h"
#include "support/fixture_registry.h"
#include "support/record_heap.h"

namespace {

// The lower-case twins name the same GUIDs, so a case can store a key in one form and look it up
// in the other.
const char *const clsidText = "{05177AE9-13EA-4C69-B1B1-A652E164E47D}";
const char *const clsidLower = "{05177ae9-13ea-4c69-b1b1-a652e164e47d}";
const char *const iidText = "{3D9B8FED-3844-481F-A3AB-53E03C07ED64}";
const char *const iidLower = "{3d9b8fed-3844-481f-a3ab-53e03c07ed64}";
const char *const libidText = "{0bd3c2a6-5e41-4f7a-9c83-27d1e6f4a095}"; // kept as registered

const ClassEntry fullClass = {clsidText, "Reader test class", "C:\\reader\\server.dll", "Reader.Test.3",
                              "Reader.Test", libidText, "2.10"};

// Without a sub key this gives the path of the class key itself; with one, the path of that key
// below it.
std::string classKey(const char *sub = nullptr)
{
    return std::string("CLSID\\") + clsidText + (sub ? std::string("\\") + sub : "");
}

// The name and version fields count only when expected is 0; failing cases leave them empty.
struct ClassCase {
    const char *label;
    std::function<void(RegistryGuard &)> registration;
    LONG expected;
    const char *name;
    uint16_t major;
    uint16_t minor;
};

TEST(Readers, ClassRegistrationFillsEveryFieldOrFailsWithTheRegistryCode)
{
    // These strings must outlive the table: some cases capture them by reference, and one keeps
    // text255.c_str() as its expected name.
    const std::string text255(255, 'n');
    const std::string exact40(40, 'L');
    const std::string exact128(128, '7');
    const ClassCase cases[] = {
        {"standard", [](RegistryGuard &g) { registerClass(g, fullClass); }, 0, "Reader test class", 2, 10},
        {"key named in lower case",
         [](RegistryGuard &g) {
             ClassEntry entry = fullClass;
             entry.clsid = clsidLower;
             registerClass(g, entry);
         },
         0, "Reader test class", 2, 10},
        {"no class key", [](RegistryGuard &) {}, ERROR_FILE_NOT_FOUND, "", 0, 0},
        {"no Version value",
         [](RegistryGuard &g) {
             ClassEntry entry = fullClass;
             entry.version = nullptr;
             registerClass(g, entry);
         },
         ERROR_FILE_NOT_FOUND, "", 0, 0},
        {"no InprocServer32",
         [](RegistryGuard &g) {
             ClassEntry entry = fullClass;
             entry.inprocServer = nullptr;
             registerClass(g, entry);
         },
         ERROR_FILE_NOT_FOUND, "", 0, 0},
        {"no default value",
         [](RegistryGuard &g) {
             ClassEntry entry = fullClass;
             entry.name = nullptr;
             registerClass(g, entry);
         },
         ERROR_FILE_NOT_FOUND, "", 0, 0},
        {"empty Version value",
         [](RegistryGuard &g) {
             registerClass(g, fullClass);
             // A size of 0 stores a value that is present but holds no bytes, which reads as
             // version 0.0 and not as an absent value.
             g.setValue(classKey("TypeLib"), "Version", REG_SZ, "", 0);
         },
         0, "Reader test class", 0, 0},
        {"name of 255 bytes",
         [&](RegistryGuard &g) {
             registerClass(g, fullClass);
             g.setText(classKey(), nullptr, text255);
         },
         0, text255.c_str(), 2, 10},
        {"name of 256 bytes",
         [](RegistryGuard &g) {
             registerClass(g, fullClass);
             // One character more than the case above fails the whole read, so a long name is
             // refused and not cut short.
             g.setText(classKey(), nullptr, std::string(256, 'n'));
         },
         ERROR_MORE_DATA, "", 0, 0},
        {"libid filling its field without a zero",
         [&](RegistryGuard &g) {
             registerClass(g, fullClass);
             // All 40 bytes are letters, so nothing ends the string; the reader has to report that
             // instead of returning unterminated text.
             g.setValue(classKey("TypeLib"), nullptr, REG_BINARY, exact40.data(), 40);
         },
         ERROR_MORE_DATA, "", 0, 0},
        {"Version filling its buffer without a zero",
         [&](RegistryGuard &g) {
             registerClass(g, fullClass);
             g.setValue(classKey("TypeLib"), "Version", REG_BINARY, exact128.data(), 128);
         },
         ERROR_MORE_DATA, "", 0, 0},
        {"short binary Version without a zero",
         [](RegistryGuard &g) {
             registerClass(g, fullClass);
             // Only the first 3 of the 6 characters are stored, so the result must be 3 and 4 with
             // nothing of xyz.
             g.setValue(classKey("TypeLib"), "Version", REG_BINARY, "3.4xyz", 3);
         },
         0, "Reader test class", 3, 4},
        {"Version of wider numbers",
         [](RegistryGuard &g) {
             registerClass(g, fullClass);
             // Each number keeps its low 16 bits: 70000 - 65536 = 4464 and 65537 - 65536 = 1.
             g.setText(classKey("TypeLib"), "Version", "70000.65537");
         },
         0, "Reader test class", 4464, 1},
    };
    for (const ClassCase &c : cases) {
        SCOPED_TRACE(c.label);
        RecordHeapScope heap;
        RegistryGuard guard;
        c.registration(guard);
        CoClassInfo *record = nullptr;
        // The lookup goes by GUID value, so the class whose key is stored in lower case must be
        // found too.
        EXPECT_EQ(readClassRegistration(guidOf(clsidText), &record), c.expected);
        if (c.expected != 0) {
            EXPECT_EQ(record, nullptr);
        } else if (record) {
            EXPECT_STREQ(record->name, c.name);
            EXPECT_STREQ(record->inprocServer, "C:\\reader\\server.dll");
            EXPECT_STREQ(record->progId, "Reader.Test.3");
            EXPECT_STREQ(record->versionIndependentProgId, "Reader.Test");
            // The record carries the upper-case form even when the key was written in lower case.
            EXPECT_STREQ(record->clsid, clsidText);
            EXPECT_STREQ(record->libid, libidText);
            EXPECT_EQ(record->major, c.major);
            EXPECT_EQ(record->minor, c.minor);
            EXPECT_EQ(record->methods, nullptr);
        } else {
            ADD_FAILURE() << "no record";
        }
        // Runs for failed cases as well, where the link is null and there is nothing to free.
        freeCoClassList(&record);
        EXPECT_EQ(heap.live(), 0);
    }
}

struct InterfaceCase {
    const char *label;
    InterfaceEntry entry;
    LONG expected;
};

TEST(Readers, InterfaceRegistrationFillsEveryFieldOrFailsWithTheRegistryCode)
{
    const InterfaceCase cases[] = {
        {"standard", {iidText, "IReaderTest", libidText, "1.2"}, 0},
        {"key named in lower case", {iidLower, "IReaderTest", libidText, "1.2"}, 0},
        {"no TypeLib key", {iidText, "IReaderTest", nullptr, nullptr}, ERROR_FILE_NOT_FOUND},
        {"no Version value", {iidText, "IReaderTest", libidText, nullptr}, ERROR_FILE_NOT_FOUND},
        {"no default value", {iidText, nullptr, libidText, "1.2"}, ERROR_FILE_NOT_FOUND},
    };
    for (const InterfaceCase &c : cases) {
        SCOPED_TRACE(c.label);
        RecordHeapScope heap;
        RegistryGuard guard;
        // Stops the test if the keys can't be written, so an ERROR_FILE_NOT_FOUND below comes from
        // the reader and not from the setup.
        ASSERT_TRUE(registerInterface(guard, c.entry));
        InterfaceInfo *record = nullptr;
        EXPECT_EQ(readInterfaceRegistration(guidOf(iidText), &record), c.expected);
        if (c.expected != 0) {
            EXPECT_EQ(record, nullptr);
        } else if (record) {
            EXPECT_STREQ(record->name, "IReaderTest");
            EXPECT_STREQ(record->iid, iidText);
            EXPECT_STREQ(record->libid, libidText);
            EXPECT_EQ(record->major, 1);
            EXPECT_EQ(record->minor, 2);
        } else {
            ADD_FAILURE() << "no record";
        }
        freeInterfaceList(&record);
        EXPECT_EQ(heap.live(), 0);
    }
}

TEST(Readers, MissingSlotsAndExhaustedMemoryLeaveNothingBehind)
{
    // Both registrations are complete, so the failures below come from the null slot or the
    // refused allocation, not from the registry.
    RegistryGuard guard;
    ASSERT_TRUE(registerClass(guard, fullClass));
    ASSERT_TRUE(registerInterface(guard, {iidText, "IReaderTest", libidText, "1.2"}));
    EXPECT_EQ(readClassRegistration(guidOf(clsidText), nullptr), -1);
    EXPECT_EQ(readInterfaceRegistration(guidOf(iidText), nullptr), -1);

    RecordHeapScope heap;
    heap.failAfter(0);
    // Any non-null address serves as a stale value. It is not dereferenced, and the readers must
    // replace it with null when they fail.
    CoClassInfo *coClass = reinterpret_cast<CoClassInfo *>(&heap);
    InterfaceInfo *iface = reinterpret_cast<InterfaceInfo *>(&heap);
    EXPECT_EQ(readClassRegistration(guidOf(clsidText), &coClass), E_OUTOFMEMORY);
    EXPECT_EQ(readInterfaceRegistration(guidOf(iidText), &iface), E_OUTOFMEMORY);
    EXPECT_EQ(coClass, nullptr);
    EXPECT_EQ(iface, nullptr);
    EXPECT_EQ(heap.live(), 0);
}

TEST(Readers, VersionTextReadsMajorAndMinorAroundTheFirstDot)
{
    struct Case {
        const char *text;
        uint16_t major;
        uint16_t minor;
    };
    // Leading dots are skipped, so ..3.4 gives 3 and 4, while a part that is no number counts as
    // 0, so x.2 gives 0 and 2. A second dot ends the minor number, and 65536 wraps to 0.
    const Case cases[] = {
        {"2.10", 2, 10}, {"1.0", 1, 0},     {"", 0, 0},         {"7", 7, 0},        {"..3.4", 3, 4},
        {"3.4.5", 3, 4}, {"0.5", 0, 5},     {"1.a", 1, 0},      {"x.2", 0, 2},      {"65536.65535", 0, 65535},
        {"...", 0, 0},   {"4.", 4, 0},
    };
    for (const Case &c : cases) {
        // No case expects 99, so a match shows that both outputs are written, even for empty text.
        uint16_t major = 99;
        uint16_t minor = 99;
        readVersionText(c.text, &major, &minor);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
}

} // namespace
