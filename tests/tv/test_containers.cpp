// Struct fields and cells: storing passes ownership, replacing destroys,
// destroying releases everything inside, invalid stores change nothing.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

// The order here fixes the field numbers used throughout the tests: name is field 0 and phone is
// field 1.
const char *nameAndPhone[] = {"name", "phone"};

// Makes a 1 by records struct with both fields unset, so a read gives null until a test stores
// something.
Owned friends(uint64_t records) { return own(tvCreateStructMatrix_730(1, records, 2, nameAndPhone)); }

TEST(Struct, FieldsAndUnsetValues)
{
    // Declared before the Owned handles, so it is destroyed after them, once the arrays they hold
    // are gone. Keep it the first local in a test.
    LiveGuard guard;
    Owned s = friends(2);
    EXPECT_EQ(tvGetNumberOfFields(s.get()), 2);
    EXPECT_EQ(tvGetFieldNumber(s.get(), "name"), 0);
    EXPECT_EQ(tvGetFieldNumber(s.get(), "phone"), 1);
    // Names match by exact case. A null name and an array that is not a struct give the same -1 as
    // an unknown name.
    EXPECT_EQ(tvGetFieldNumber(s.get(), "Phone"), -1);
    EXPECT_EQ(tvGetFieldNumber(s.get(), nullptr), -1);
    EXPECT_STREQ(tvGetFieldNameByNumber(s.get(), 1), "phone");
    EXPECT_EQ(tvGetFieldNameByNumber(s.get(), 2), nullptr);
    EXPECT_EQ(tvGetField(s.get(), 1, "name"), nullptr) << "never set";
    Owned cell = own(tvCreateCellMatrix_730(1, 1));
    EXPECT_EQ(tvGetFieldNumber(cell.get(), "name"), -1) << "not a struct";
}

TEST(Struct, StoredValuesBelongToTheStruct)
{
    LiveGuard guard;
    size_t before = tvLiveArrayCount();
    // s is a raw handle because the test destroys it itself and then checks the counts. The
    // temporary std::array lives until the end of this statement, so its data pointer is good only
    // for the call.
    tvArray s = tvCreateStructArray_700(2, std::array<tvSize700, 2>{1, 2}.data(), 2, nameAndPhone);
    tvArray name = tvCreateString("abc");
    tvArray phone = tvCreateDoubleScalar(12);
    // The two values are stored through different setters, by number and by name, and then read
    // back through three getters, which must all agree on record 1 and return the very handles
    // that were stored.
    tvSetFieldByNumber_700(s, 1, 0, name);
    tvSetField_730(s, 1, "phone", phone);
    EXPECT_EQ(tvGetField_700(s, 1, "name"), name);
    EXPECT_EQ(tvGetField_730(s, 1, "phone"), phone);
    EXPECT_EQ(tvGetFieldByNumber_730(s, 1, 1), phone);
    EXPECT_EQ(tvGetField(s, 0, "name"), nullptr);
    EXPECT_TRUE(tvIsStoredArray(name));
    // The three are s, name and phone.
    EXPECT_EQ(tvLiveArrayCount(), before + 3) << "stored arrays stay counted";

    tvArray newer = tvCreateDoubleScalar(34);
    tvSetFieldByNumber_730(s, 1, 1, newer);
    EXPECT_FALSE(tvIsLiveArray(phone)) << "the replaced value is destroyed";
    EXPECT_EQ(tvGetScalar(tvGetField(s, 1, "phone")), 34);
    // A setter that destroyed the old value without first comparing it with the new one would
    // leave a dead array in the slot here.
    tvSetFieldByNumber_730(s, 1, 1, newer);
    EXPECT_TRUE(tvIsLiveArray(newer)) << "storing the same value again keeps it";
    tvSetFieldByNumber_730(s, 1, 1, nullptr);
    EXPECT_FALSE(tvIsLiveArray(newer)) << "storing null empties the field";

    tvDestroyArray(s);
    EXPECT_FALSE(tvIsLiveArray(name));
    // name went with s, while phone and newer went when they were replaced, so the count is back
    // where it started.
    EXPECT_EQ(tvLiveArrayCount(), before);
}

TEST(Struct, StoresOutOfRangeChangeNothing)
{
    LiveGuard guard;
    Owned s = friends(2);
    // One value serves all the cases: a refused store leaves it with its caller, so it is still
    // free for the next case and is released by its Owned at the end.
    Owned value = own(scalar(1));
    struct Case {
        const char *what;
        std::function<void()> store;
    };
    // The struct has records 0 and 1 and fields 0 and 1, so 2 is the first number past either end.
    // The lambdas hold references and must run while s and value exist.
    const Case cases[] = {
        {"record past the end", [&] { tvSetFieldByNumber_730(s.get(), 2, 0, value.get()); }},
        {"negative record", [&] { tvSetFieldByNumber_700(s.get(), -1, 0, value.get()); }},
        {"field past the end", [&] { tvSetFieldByNumber(s.get(), 0, 2, value.get()); }},
        {"negative field", [&] { tvSetFieldByNumber(s.get(), 0, -1, value.get()); }},
        {"unknown field name", [&] { tvSetField_730(s.get(), 0, "email", value.get()); }},
        {"not a struct", [&] { tvSetFieldByNumber(value.get(), 0, 0, value.get()); }},
    };
    for (const Case &c : cases) {
        c.store();
        EXPECT_FALSE(tvIsStoredArray(value.get())) << c.what;
    }
    EXPECT_EQ(tvGetField_700(s.get(), -1, "name"), nullptr);
    EXPECT_EQ(tvGetField_730(s.get(), 2, "name"), nullptr);
}

TEST(Cell, StoredValuesBelongToTheCell)
{
    LiveGuard guard;
    // 1 by 2 by 2 makes 4 cells with linear indexes 0 to 3, so index 3 below is the last cell and
    // index 4 the first one outside.
    const uint64_t d[] = {1, 2, 2};
    Owned c = own(tvCreateCellArray_730(3, d));
    EXPECT_EQ(tvGetNumberOfElements(c.get()), 4u);
    tvArray first = str("x");
    tvSetCell_730(c.get(), 3, first);
    EXPECT_EQ(tvGetCell_730(c.get(), 3), first);
    EXPECT_EQ(tvGetCell_730(c.get(), 0), nullptr);
    EXPECT_EQ(tvGetCell_730(c.get(), 4), nullptr);
    // The new number needs no handle here: the cell owns it from now on, and first is destroyed to
    // make room.
    tvSetCell_730(c.get(), 3, scalar(2));
    EXPECT_FALSE(tvIsLiveArray(first));
    Owned outside = own(scalar(3));
    // The refused value stays with outside, which still has to release it.
    tvSetCell_730(c.get(), 4, outside.get());
    EXPECT_FALSE(tvIsStoredArray(outside.get()));
}

TEST(Ownership, AValueLivesInOnePlaceAndNeverInsideItself)
{
    LiveGuard guard;
    Owned a = own(tvCreateCellMatrix_730(1, 2));
    Owned b = own(tvCreateCellMatrix_730(1, 1));
    // Raw, because a takes it over on the next line; an Owned would claim it a second time.
    tvArray inner = tvCreateCellMatrix_730(1, 1);
    tvSetCell_730(a.get(), 0, inner);

    tvSetCell_730(b.get(), 0, inner);
    EXPECT_EQ(tvGetCell_730(b.get(), 0), nullptr) << "already stored in a";
    tvSetCell_730(a.get(), 1, inner);
    EXPECT_EQ(tvGetCell_730(a.get(), 1), nullptr) << "already stored in slot 0";
    tvSetCell_730(a.get(), 1, a.get());
    EXPECT_EQ(tvGetCell_730(a.get(), 1), nullptr) << "itself";
    Owned loose = own(tvCreateCellMatrix_730(1, 1));
    // release() gives up the handle's own claim before inner takes the array, so that it has a
    // single owner.
    tvSetCell_730(inner, 0, loose.release());
    tvArray outer = tvCreateCellMatrix_730(1, 1);
    tvSetCell_730(tvGetCell_730(inner, 0), 0, outer);
    // The chain is now a, inner, loose, outer. Storing a in outer would close a ring, and seeing
    // that takes a climb of three steps from outer, since its direct parent is loose and not a.
    tvSetCell_730(outer, 0, a.get());
    EXPECT_EQ(tvGetCell_730(outer, 0), nullptr) << "its own ancestor";
}

TEST(Ownership, DestroyingAStoredValueEmptiesItsSlot)
{
    LiveGuard guard;
    Owned s = friends(1);
    tvArray name = str("abc");
    tvSetFieldByNumber(s.get(), 0, 0, name);
    // The struct has to forget the handle at this point, or its own release would later reach a
    // dead array.
    tvDestroyArray(name);
    EXPECT_EQ(tvGetField(s.get(), 0, "name"), nullptr);
    tvDestroyArray(name); // destroyed already: nothing happens
}

TEST(Ownership, DuplicatesAreDeepAndIndependent)
{
    LiveGuard guard;
    Owned original = own(records({"name", "tags"}, {{str("abc"), cells({scalar(1), str("t")})}}));
    Owned copy = own(tvDuplicateArray(original.get()));
    ASSERT_NE(copy, nullptr);
    tvArray copiedTags = tvGetField(copy.get(), 0, "tags");
    EXPECT_NE(copiedTags, tvGetField(original.get(), 0, "tags"));
    EXPECT_EQ(text(tvGetCell_730(copiedTags, 1)), "t");
    // Writes through the copy's data; the original must still read 1, which shows that numbers two
    // containers down have storage of their own.
    tvGetPr(tvGetCell_730(copiedTags, 0))[0] = 7;
    EXPECT_EQ(tvGetScalar(tvGetCell_730(tvGetField(original.get(), 0, "tags"), 0)), 1);
    EXPECT_FALSE(tvIsStoredArray(copy.get()));

    // One nonzero, 1.5, in row 3 and column 2, both counted from 0. Column 2 spans the entries
    // from Jc[2] to Jc[3], so Jc[3] is 1, the total number of nonzeros, and Ir[0] is the row, 3.
    Owned sp = own(sparse(4, 3, {{3, 2, 1.5}}));
    Owned spCopy = own(tvDuplicateArray(sp.get()));
    EXPECT_TRUE(tvIsSparse(spCopy.get()));
    EXPECT_EQ(tvGetJc_730(spCopy.get())[3], 1u);
    EXPECT_EQ(tvGetIr_730(spCopy.get())[0], 3u);
    EXPECT_EQ(real(spCopy.get()), (Values{1.5}));
    EXPECT_EQ(tvDuplicateArray(nullptr), nullptr);

    // Containers without a single slot copy into containers all the same.
    const char *fieldA[] = {"a"};
    for (tvArray made : {tvCreateStructMatrix_730(0, 0, 1, fieldA), tvCreateStructMatrix_730(1, 1, 0, nullptr),
                         tvCreateCellMatrix_730(0, 3)}) {
        Owned empty = own(made);
        Owned emptyCopy = own(tvDuplicateArray(made));
        ASSERT_NE(emptyCopy, nullptr);
        EXPECT_EQ(tvGetClassID(emptyCopy.get()), tvGetClassID(made));
        EXPECT_EQ(dims(emptyCopy.get()), dims(made));
        EXPECT_EQ(tvGetNumberOfFields(emptyCopy.get()), tvGetNumberOfFields(made));
        if (tvIsStruct(made)) {
            // A new field's number equals the old field count: 1 for the struct with field a, 0
            // for the one without fields. Only the copy gains the field.
            EXPECT_EQ(tvAddField(emptyCopy.get(), "added"), tvGetNumberOfFields(made));
        }
    }
}

TEST(Struct, AddedFieldsKeepTheValuesThere)
{
    LiveGuard guard;
    Owned s = own(records({"a", "b"}, {{scalar(1), scalar(2)}, {scalar(3), scalar(4)}}));
    // The new field comes last, after a at 0 and b at 1. A name already in use and an empty name
    // are refused with -1.
    EXPECT_EQ(tvAddField(s.get(), "c"), 2);
    EXPECT_EQ(tvAddField(s.get(), "a"), -1);
    EXPECT_EQ(tvAddField(s.get(), ""), -1);
    // Values from both records are read after the field is added, so one that slipped to another
    // record or field would show.
    EXPECT_EQ(tvGetScalar(tvGetField(s.get(), 1, "a")), 3);
    EXPECT_EQ(tvGetScalar(tvGetField(s.get(), 1, "b")), 4);
    EXPECT_EQ(tvGetField(s.get(), 1, "c"), nullptr);
    tvSetField_730(s.get(), 1, "c", str("new"));
    EXPECT_EQ(text(tvGetField(s.get(), 1, "c")), "new");
    EXPECT_EQ(tvGetScalar(tvGetField(s.get(), 0, "b")), 2);
}

// Far deeper than a recursion per level could go on any thread's stack.
constexpr int kDeepLevels = 100000;

// Cells and structs taking turns, kDeepLevels deep around the number 1,
// the levels on the way listed outermost first.
std::vector<tvArray> deepChain()
{
    const char *field[] = {"inner"};
    std::vector<tvArray> levels(kDeepLevels);
    tvArray value = tvCreateDoubleScalar(1);
    // Builds from the inside out, so each store puts a finished chain into a fresh container. Odd
    // levels are cells and even ones structs, which makes levels[0] a struct and levels[1] a cell.
    for (int k = kDeepLevels - 1; k >= 0; --k) {
        tvArray outer = k % 2 ? tvCreateCellMatrix_730(1, 1) : tvCreateStructMatrix_730(1, 1, 1, field);
        if (k % 2)
            tvSetCell_730(outer, 0, value);
        else
            tvSetFieldByNumber_730(outer, 0, 0, value);
        levels[k] = value = outer;
    }
    return levels;
}

// Walks down by a loop, since the chains are too deep for recursion. Returns the number of
// containers passed, or -1 if the walk ends at an empty slot or at anything but the number 1.
int chainDepth(const tvArray_tag *a)
{
    int depth = 0;
    while (a && (tvIsCell(a) || tvIsStruct(a))) {
        a = tvIsCell(a) ? tvGetCell_730(a, 0) : tvGetFieldByNumber_730(a, 0, 0);
        ++depth;
    }
    return a && tvGetScalar(a) == 1 ? depth : -1;
}

TEST(Containers, AnyDepthIsCopiedReplacedAndDestroyed)
{
    LiveGuard guard;
    std::vector<tvArray> levels = deepChain();
    Owned copy = own(tvDuplicateArray(levels[0]));
    EXPECT_EQ(chainDepth(copy.get()), kDeepLevels);
    // levels[50000] is itself stored in the level above. Its copy holds the 50000 levels from
    // there down and belongs to no container.
    Owned middle = own(tvDuplicateArray(levels[kDeepLevels / 2]));
    EXPECT_EQ(chainDepth(middle.get()), kDeepLevels / 2);
    EXPECT_FALSE(tvIsStoredArray(middle.get()));

    // Destroying a stored level empties its slot and releases it, the
    // levels below it and the number at the bottom.
    size_t live = tvLiveArrayCount();
    tvDestroyArray(levels[kDeepLevels / 2]);
    // Levels 50000 to 99999 are 50000 arrays, and the number at the bottom makes 50001.
    EXPECT_EQ(tvLiveArrayCount(), live - (kDeepLevels / 2 + 1));
    EXPECT_EQ(tvGetFieldByNumber_730(levels[kDeepLevels / 2 - 1], 0, 0), nullptr);
    // Replacing what the second level holds releases levels 3 to the middle.
    live = tvLiveArrayCount();
    tvSetCell_730(levels[1], 0, tvCreateDoubleScalar(2));
    // levels[2] to levels[49999] go, which is 49998 arrays, and the new number adds one.
    EXPECT_EQ(tvLiveArrayCount(), live - (kDeepLevels / 2 - 2) + 1);
    // The levels are raw handles, so what is left of the chain is released here; the two copies
    // are released by their Owned handles.
    tvDestroyArray(levels[0]);
}

} // namespace
