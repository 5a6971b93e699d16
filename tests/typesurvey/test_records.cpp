/*
 * Checks the allocators, the list release functions and two slot finders for survey records.
 * Records hang together through links, and these functions work on the address of a link:
 * allocators store a new record there, release functions empty it, and finders return the link
 * that holds the match or the null link at the end of the list. The heap scope counts live
 * allocations, so zero after a release shows that nothing was left behind.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "records.h"
#include "support/record_heap.h"

namespace {

// Looks at raw bytes, padding included, so every field is covered without being named. A failed
// assertion leaves only this function, not the calling test.
template <typename Record>
void expectAllZero(const Record *record)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(record);
    for (size_t i = 0; i < sizeof(Record); ++i) {
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
}

// Takes one allocator and its release function through a null slot, a normal round and a refused
// allocation.
template <typename Record>
void checkAllocator(HRESULT (*allocate)(Record **), void (*release)(Record **))
{
    RecordHeapScope heap;
    EXPECT_EQ(allocate(nullptr), E_INVALIDARG);

    Record *slot = nullptr;
    ASSERT_EQ(allocate(&slot), S_OK);
    ASSERT_NE(slot, nullptr);
    expectAllZero(slot);
    release(&slot);
    EXPECT_EQ(slot, nullptr);

    heap.failAfter(0);
    slot = reinterpret_cast<Record *>(&heap); // a stale link is overwritten
    EXPECT_EQ(allocate(&slot), E_OUTOFMEMORY);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(heap.live(), 0);
}

TEST(Records, EveryAllocatorGivesAnEmptyRecordOrReportsWhy)
{
    checkAllocator(newLibraryInfo, freeLibraryList);
    checkAllocator(newInterfaceInfo, freeInterfaceList);
    checkAllocator(newCoClassInfo, freeCoClassList);
    checkAllocator(newVersionPair, freeVersionList);
    checkAllocator(newPropertyName, freePropertyList);
    checkAllocator(newMemberInfo, freeMemberList);
    checkAllocator(newParamInfo, freeParamList);
}

TEST(Records, FreeingNullOrEmptyLinksChangesNothing)
{
    freeLibraryList(nullptr);
    freeInterfaceList(nullptr);
    freeCoClassList(nullptr);
    freeVersionList(nullptr);
    freePropertyList(nullptr);
    freeMemberList(nullptr);
    freeParamList(nullptr);
    LibraryInfo *library = nullptr;
    freeLibraryList(&library);
    EXPECT_EQ(library, nullptr);
}

// The allocator writes over whatever the slot holds, so pass an empty link or the old record is
// lost.
void addMember(MemberInfo **slot, int params)
{
    ASSERT_EQ(newMemberInfo(slot), S_OK);
    ParamInfo **tail = &(*slot)->params;
    for (int i = 0; i < params; ++i) {
        ASSERT_EQ(newParamInfo(tail), S_OK);
        // Moving on to the new record's own link appends the next one behind it. With params at 0
        // the list stays null.
        tail = &(*tail)->next;
    }
}

TEST(Records, FreeingALibraryListReleasesEveryRecordBelowIt)
{
    RecordHeapScope heap;
    LibraryInfo *head = nullptr;
    LibraryInfo **library = &head;
    for (int l = 0; l < 2; ++l) {
        ASSERT_EQ(newLibraryInfo(library), S_OK);
        ASSERT_EQ(newInterfaceInfo(&(*library)->interfaces), S_OK);
        ASSERT_EQ(newInterfaceInfo(&(*library)->interfaces->next), S_OK);
        CoClassInfo **coClass = &(*library)->coClasses;
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(newCoClassInfo(coClass), S_OK);
            addMember(&(*coClass)->methods, 3);
            addMember(&(*coClass)->methods->next, 0);
            addMember(&(*coClass)->events, 1);
            ASSERT_EQ(newPropertyName(&(*coClass)->properties), S_OK);
            addMember(&(*coClass)->properties->get, 1);
            addMember(&(*coClass)->properties->put, 2);
            ASSERT_EQ(newPropertyName(&(*coClass)->properties->next), S_OK);
            coClass = &(*coClass)->next;
        }
        library = &(*library)->next;
    }
    // Each class makes 15 records: itself, 5 under methods, 2 under events and 7 under properties.
    // Each library makes 1 + 2 + 2 * 15 = 33, so 66 exist here. The check shows that the scope
    // counts them, which gives the zero below its meaning.
    EXPECT_GT(heap.live(), 40);
    freeLibraryList(&head);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(heap.live(), 0);

    // Version pairs form a list of their own and are released apart from the libraries.
    VersionPair *versions = nullptr;
    ASSERT_EQ(newVersionPair(&versions), S_OK);
    ASSERT_EQ(newVersionPair(&versions->next), S_OK);
    freeVersionList(&versions);
    EXPECT_EQ(versions, nullptr);
    EXPECT_EQ(heap.live(), 0);
}

// Owns a list holding the given libids in order and frees it on destruction.
struct LibraryList {
    LibraryInfo *head = nullptr;
    explicit LibraryList(std::initializer_list<const char *> libids)
    {
        LibraryInfo **tail = &head;
        for (const char *libid : libids) {
            newLibraryInfo(tail);
            strcpy((*tail)->libid, libid);
            tail = &(*tail)->next;
        }
    }
    ~LibraryList() { freeLibraryList(&head); }
    // Gives the address of a link, not a record: 0 is the head, and the list's length is the null
    // link at the end. A larger index would follow a null pointer.
    LibraryInfo **link(int index)
    {
        LibraryInfo **link = &head;
        while (index-- > 0) {
            link = &(*link)->next;
        }
        return link;
    }
};

const char *const libA = "{6C1B5E7A-3F0D-4C59-9F6E-2B7A1D3C4E5F}";
const char *const libB = "{0A9D2C4E-7B61-4E3A-8C5D-1F2E3D4C5B6A}";
const char *const libALower = "{6c1b5e7a-3f0d-4c59-9f6e-2b7a1d3c4e5f}";

TEST(Records, FindLibrarySlotFindsTheFirstExactMatchOrTheTail)
{
    struct Case {
        std::initializer_list<const char *> list;
        const char *key;
        int expected; // index of the link returned
    };
    // Matching is by exact text. The lower-case key passes both entries and gives link 2, the
    // tail, and a trailing x also prevents a match. With libB, libA, libA the first libA wins, at
    // link 1.
    const Case cases[] = {
        {{}, libA, 0},
        {{libA, libB}, libB, 1},
        {{libA, libB}, libALower, 2},
        {{libALower}, libA, 1},
        {{libB, libA, libA}, libA, 1},
        {{libA, libB}, "", 2},
        {{libA}, "{6C1B5E7A-3F0D-4C59-9F6E-2B7A1D3C4E5F}x", 1},
    };
    for (const Case &c : cases) {
        LibraryList list(c.list);
        EXPECT_EQ(findLibrarySlot(&list.head, c.key), list.link(c.expected)) << c.key;
    }
    LibraryList list({libA});
    EXPECT_EQ(findLibrarySlot(nullptr, libA), nullptr);
    // A null key gives the first link, although a record hangs there.
    EXPECT_EQ(findLibrarySlot(&list.head, nullptr), &list.head);
}

TEST(Records, FindInterfaceSlotComparesTheUpperCaseRegistryText)
{
    const GUID iid = {0x3e8a1f42, 0x9b7c, 0x4d21, {0xa6, 0x0f, 0x5c, 0x1e, 0x7d, 0x93, 0xb2, 0x4a}};
    // Differs from iid in its last byte only, 4b against 4a.
    const GUID other = {0x3e8a1f42, 0x9b7c, 0x4d21, {0xa6, 0x0f, 0x5c, 0x1e, 0x7d, 0x93, 0xb2, 0x4b}};
    RecordHeapScope heap;
    InterfaceInfo *head = nullptr;
    EXPECT_EQ(findInterfaceSlot(&head, iid), &head);
    EXPECT_EQ(findInterfaceSlot(nullptr, iid), nullptr);

    ASSERT_EQ(newInterfaceInfo(&head), S_OK);
    // The same GUID in lower case must be passed over, so the match is the second record.
    strcpy(head->iid, "{3e8a1f42-9b7c-4d21-a60f-5c1e7d93b24a}");
    ASSERT_EQ(newInterfaceInfo(&head->next), S_OK);
    strcpy(head->next->iid, "{3E8A1F42-9B7C-4D21-A60F-5C1E7D93B24A}");

    EXPECT_EQ(findInterfaceSlot(&head, iid), &head->next);
    EXPECT_EQ(findInterfaceSlot(&head, other), &head->next->next);
    freeInterfaceList(&head);
    EXPECT_EQ(heap.live(), 0);
}

} // namespace
