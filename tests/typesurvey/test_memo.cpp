// The per-query memo of registrations: each identifier read successfully
// is recalled as first read; one that failed is read again at the next
// meeting; a new memo (a new query) sees the registry as it is then.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "discovery.h"
#include "memo.h"
#include "support/fixture_ids.h"
#include "support/fixture_registry.h"
#include "support/fresh_ids.h"
#include "support/record_heap.h"

namespace {

// Categories the last test registers its classes under: the fixture's own classes go under the
// first, the added copy class under the second.
const char *const sheet = "{5D003098-3D6B-11D5-B155-00D0B7BA7544}";
const char *const object = "{4D7FBA78-6F88-46EF-ACB6-04B777D7D034}";

// Stands for one query: a memo lives as long as the scope. The constructor uses EXPECT because
// ASSERT cannot return from a constructor. Freeing must also reset the pointer to null.
struct MemoScope {
    RegistrationMemo *memo = nullptr;
    MemoScope() { EXPECT_EQ(newRegistrationMemo(&memo), S_OK); }
    ~MemoScope()
    {
        freeRegistrationMemo(&memo);
        EXPECT_EQ(memo, nullptr);
    }
};

// Compares the contents of two records field by field; the pointers are expected to differ. Both
// arguments must be non-null, so callers assert the recalls first.
void expectSameClass(const CoClassInfo *a, const CoClassInfo *b)
{
    EXPECT_STREQ(a->name, b->name);
    EXPECT_STREQ(a->inprocServer, b->inprocServer);
    EXPECT_STREQ(a->progId, b->progId);
    EXPECT_STREQ(a->versionIndependentProgId, b->versionIndependentProgId);
    EXPECT_STREQ(a->clsid, b->clsid);
    EXPECT_STREQ(a->libid, b->libid);
    EXPECT_EQ(a->major, b->major);
    EXPECT_EQ(a->minor, b->minor);
}

TEST(Memo, AClassIsReadOnceAndRecalledAsFirstRead)
{
    // The guard is declared first and so destroyed last, after the memos and the heap scope are
    // gone.
    RegistryGuard guard;
    RecordHeapScope heap;
    std::string clsid = freshId(), absent = freshId(), libid = freshId();
    // The version text is split at the dot and each part read as a whole number, so "2.10" gives
    // minor 10, not 1.
    ClassEntry entry = {clsid.c_str(), "Memo class", "C:\\memo\\memo.dll", "Memo.Class.1",
                        "Memo.Class", libid.c_str(), "2.10"};
    ASSERT_TRUE(registerClass(guard, entry));
    {
        MemoScope scope;
        CoClassInfo *first = nullptr, *again = nullptr, *missing = nullptr;
        ASSERT_EQ(recallClassRegistration(scope.memo, guidOf(clsid.c_str()), &first), 0);
        // A failed read returns the registry's own error code and leaves the class unknown to the
        // memo, which is what lets the later attempt succeed.
        EXPECT_EQ(recallClassRegistration(scope.memo, guidOf(absent.c_str()), &missing),
                  ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(remembersClass(scope.memo, guidOf(clsid.c_str())));
        EXPECT_FALSE(remembersClass(scope.memo, guidOf(absent.c_str())));

        // What changes after the first read is not seen by this memo.
        ASSERT_TRUE(guard.setText("CLSID\\" + clsid, NULL, "Renamed class"));
        // The entry is reused with only its identifier changed, so the class that was absent is
        // now registered with the same name and library.
        entry.clsid = absent.c_str();
        ASSERT_TRUE(registerClass(guard, entry));
        ASSERT_EQ(recallClassRegistration(scope.memo, guidOf(clsid.c_str()), &again), 0);
        // A different pointer with equal contents: the memo hands out copies, and the caller must
        // free each one.
        ASSERT_NE(again, first);
        expectSameClass(again, first);
        EXPECT_STREQ(first->name, "Memo class");
        EXPECT_EQ(first->minor, 10);
        // A class that could not be read is tried again, and found now.
        ASSERT_EQ(recallClassRegistration(scope.memo, guidOf(absent.c_str()), &missing), 0);
        EXPECT_STREQ(missing->clsid, absent.c_str());
        EXPECT_TRUE(remembersClass(scope.memo, guidOf(absent.c_str())));
        freeCoClassList(&missing);

        // Each recall is a record of its own.
        freeCoClassList(&first);
        // Reading this record after the first was freed shows that the two share no storage.
        EXPECT_STREQ(again->name, "Memo class");
        freeCoClassList(&again);
    }
    {
        // The new memo starts empty, so it sees the changed name, and the class added later is
        // found at the first attempt.
        MemoScope scope;
        CoClassInfo *renamed = nullptr, *found = nullptr;
        ASSERT_EQ(recallClassRegistration(scope.memo, guidOf(clsid.c_str()), &renamed), 0);
        EXPECT_STREQ(renamed->name, "Renamed class");
        EXPECT_EQ(recallClassRegistration(scope.memo, guidOf(absent.c_str()), &found), 0);
        EXPECT_STREQ(found->clsid, absent.c_str());
        freeCoClassList(&renamed);
        freeCoClassList(&found);
    }
    EXPECT_EQ(heap.live(), 0);
}

TEST(Memo, AnInterfaceIsReadOnceAndRecalledAsFirstRead)
{
    RegistryGuard guard;
    std::string iid = freshId(), absent = freshId(), libid = freshId();
    // The version "1.3" must come back as major 1 and minor 3 in both records below.
    InterfaceEntry entry = {iid.c_str(), "IMemo", libid.c_str(), "1.3"};
    ASSERT_TRUE(registerInterface(guard, entry));
    MemoScope scope;
    InterfaceInfo *first = nullptr, *again = nullptr, *missing = nullptr;
    ASSERT_EQ(recallInterfaceRegistration(scope.memo, guidOf(iid.c_str()), &first), 0);
    EXPECT_EQ(recallInterfaceRegistration(scope.memo, guidOf(absent.c_str()), &missing),
              ERROR_FILE_NOT_FOUND);
    // Changes the key's default text, which is where the interface's name is read from. The memo
    // must go on giving the old name.
    ASSERT_TRUE(guard.setText("Interface\\" + iid, NULL, "IRenamed"));
    entry.iid = absent.c_str();
    ASSERT_TRUE(registerInterface(guard, entry));
    ASSERT_EQ(recallInterfaceRegistration(scope.memo, guidOf(iid.c_str()), &again), 0);
    ASSERT_NE(again, first);
    // The first record and the one recalled after the renaming are held to the same original
    // values, so neither a late read nor a damaged copy would pass.
    for (const InterfaceInfo *record : {first, again}) {
        EXPECT_STREQ(record->name, "IMemo");
        EXPECT_STREQ(record->iid, iid.c_str());
        EXPECT_STREQ(record->libid, libid.c_str());
        EXPECT_EQ(record->major, 1);
        EXPECT_EQ(record->minor, 3);
    }
    // The same memo failed on this identifier earlier; success now shows that the failure was not
    // stored.
    ASSERT_EQ(recallInterfaceRegistration(scope.memo, guidOf(absent.c_str()), &missing), 0);
    EXPECT_STREQ(missing->iid, absent.c_str());
    freeInterfaceList(&missing);
    freeInterfaceList(&first);
    freeInterfaceList(&again);
}

TEST(Memo, WithoutAMemoEveryCallReadsTheRegistry)
{
    RegistryGuard guard;
    std::string clsid = freshId(), libid = freshId();
    ClassEntry entry = {clsid.c_str(), "Plain class", "C:\\memo\\memo.dll", "Memo.Plain.1",
                        "Memo.Plain", libid.c_str(), "1.0"};
    ASSERT_TRUE(registerClass(guard, entry));
    CoClassInfo *record = nullptr;
    // A null memo is a valid argument meaning that nothing is remembered. The renaming below is
    // therefore seen by the very next call, whereas a memo would still give the old name.
    ASSERT_EQ(recallClassRegistration(nullptr, guidOf(clsid.c_str()), &record), 0);
    EXPECT_STREQ(record->name, "Plain class");
    freeCoClassList(&record);
    ASSERT_TRUE(guard.setText("CLSID\\" + clsid, NULL, "Renamed plain class"));
    ASSERT_EQ(recallClassRegistration(nullptr, guidOf(clsid.c_str()), &record), 0);
    EXPECT_STREQ(record->name, "Renamed plain class");
    freeCoClassList(&record);
    // With no memo the answer is simply false, even for a class that has just been read.
    EXPECT_FALSE(remembersClass(nullptr, guidOf(clsid.c_str())));

    MemoScope scope;
    // A missing result slot gives -1 from the recall functions, which otherwise return 0 or an
    // error code, while creating a memo without a slot gives E_INVALIDARG.
    EXPECT_EQ(recallClassRegistration(scope.memo, guidOf(clsid.c_str()), nullptr), -1);
    EXPECT_EQ(recallInterfaceRegistration(scope.memo, guidOf(clsid.c_str()), nullptr), -1);
    EXPECT_EQ(newRegistrationMemo(nullptr), E_INVALIDARG);
}

// Running out of memory is no fact about the registry: it is not
// remembered, and a remembered class still recalls once memory is back.
TEST(Memo, AFailedAllocationIsNotRemembered)
{
    RegistryGuard guard;
    RecordHeapScope heap;
    std::string clsid = freshId(), libid = freshId();
    ClassEntry entry = {clsid.c_str(), "Scarce class", "C:\\memo\\memo.dll", "Memo.Scarce.1",
                        "Memo.Scarce", libid.c_str(), "1.0"};
    ASSERT_TRUE(registerClass(guard, entry));
    MemoScope scope;
    CoClassInfo *record = nullptr;
    // With no allocation allowed the first one fails. The slot must stay null, and the class must
    // not count as remembered, or later recalls would have nothing to return.
    heap.failAfter(0);
    EXPECT_EQ(recallClassRegistration(scope.memo, guidOf(clsid.c_str()), &record), E_OUTOFMEMORY);
    EXPECT_EQ(record, nullptr);
    EXPECT_FALSE(remembersClass(scope.memo, guidOf(clsid.c_str())));
    heap.stopFailing();
    ASSERT_EQ(recallClassRegistration(scope.memo, guidOf(clsid.c_str()), &record), 0);
    freeCoClassList(&record);

    // The class is now in the memo, yet recall still fails, because every recall allocates a new
    // record for the caller. The failure must not spoil what is remembered, as the next recall
    // shows.
    heap.failAfter(0);
    EXPECT_EQ(recallClassRegistration(scope.memo, guidOf(clsid.c_str()), &record), E_OUTOFMEMORY);
    EXPECT_EQ(record, nullptr);
    heap.stopFailing();
    ASSERT_EQ(recallClassRegistration(scope.memo, guidOf(clsid.c_str()), &record), 0);
    EXPECT_STREQ(record->name, "Scarce class");
    freeCoClassList(&record);
    // The memo is still alive here and remembers the class, so its own storage is not among the
    // records counted; only those handed to callers are.
    EXPECT_EQ(heap.live(), 0);
}

// libid -> the names of its classes and interfaces, as one query lists them.
std::map<std::string, std::vector<std::string>> survey()
{
    std::map<std::string, std::vector<std::string>> found;
    LibraryInfo *list = nullptr;
    // The list belongs to the caller. The names are copied into strings before it is freed, so the
    // returned map does not point into it.
    EXPECT_EQ(collectLibraries("SurveyMembers", -1, 0, 1, BOTH_PACKAGER_SELECTIONS, &list), S_OK);
    for (const LibraryInfo *library = list; library; library = library->next) {
        // Indexing the map creates the entry, so a library with no classes or interfaces would
        // still appear, with an empty list.
        std::vector<std::string> &names = found[library->libid];
        for (const CoClassInfo *c = library->coClasses; c; c = c->next)
            names.push_back(c->name);
        // Interfaces follow classes in the same vector, which fixes the order the expected lists
        // must have.
        for (const InterfaceInfo *i = library->interfaces; i; i = i->next)
            names.push_back(i->name);
    }
    freeLibraryList(&list);
    return found;
}

// Two registered libraries share the members fixture's file, and every
// class of that file is also a category class: the second library and
// the later classes are served from the memo, and the next query reads
// what the registry then holds.
TEST(Memo, EveryQueryReadsTheRegistryAfresh)
{
    // Taken before the registry is touched and, as the first local, released last, after the guard
    // has put the registry back.
    FixtureLock lock(membersFixture.name);
    RegistryGuard guard;
    RecordHeapScope heap;
    ASSERT_TRUE(registerFixture(guard, membersFixture));
    for (const ClassEntry &entry : membersFixture.classes)
        ASSERT_TRUE(registerClassCategory(guard, entry.clsid, sheet));
    std::string copy = freshId(), copyClass = freshId();
    const std::string file = fixtureTypeLibPath(membersFixture.name);
    // A second library identifier pointing at the same file, so both libraries must list the same
    // members.
    ASSERT_TRUE(registerTypeLib(guard, copy.c_str(), "1.0", "Members copy", file.c_str()));
    // This class ties the copied library to the query through its library identifier. Its own name
    // is not in the expected lists, because the members come from the shared file, which does not
    // describe it.
    ClassEntry entry = {copyClass.c_str(), "Copy class", "C:\\memo\\copy.dll",
                        "SurveyMembers.Copy.1", "SurveyMembers.Copy", copy.c_str(), "1.0"};
    ASSERT_TRUE(registerClass(guard, entry));
    ASSERT_TRUE(registerClassCategory(guard, copyClass.c_str(), object));

    // Three classes, then four interfaces, as survey() gathers them. Both libraries are expected
    // to give this same list.
    const std::vector<std::string> before = {"Members class", "Bare class", "VarHolder class",
                                             "IMembers", "DMembersEvents", "IBare", "DVarProps"};
    std::vector<std::string> after = before;
    // Index 1 is "Bare class" and index 5 is "IBare", the two entries renamed in the registry
    // below; the others must stay as they were.
    after[1] = "Renamed bare class";
    after[5] = "IRenamedBare";
    using Survey = std::map<std::string, std::vector<std::string>>;
    // The map is ordered by library identifier, so the comparison does not depend on the order in
    // which the query lists the two libraries.
    EXPECT_EQ(survey(), (Survey{{members::libid, before}, {copy, before}}));

    // The type library file is untouched. A changed result therefore shows both that the names
    // come from the registry and that nothing was carried over from the first query.
    ASSERT_TRUE(guard.setText(std::string("CLSID\\") + members::bare, NULL, "Renamed bare class"));
    ASSERT_TRUE(guard.setText(std::string("Interface\\") + members::iBare, NULL, "IRenamedBare"));
    EXPECT_EQ(survey(), (Survey{{members::libid, after}, {copy, after}}));
    // Each survey frees its whole list, so two complete queries must leave no record behind.
    EXPECT_EQ(heap.live(), 0);
}

} // namespace
