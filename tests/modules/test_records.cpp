// recmake and recread: the sample friends as a struct array, and any
// struct array of that form printed record by record.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

// Big5 bytes of the three sample names (see recmake).
const std::string sampleNames[] = {"\xb3\xaf\xa4\x6a\xa9\xfa", "\xaa\x4c\xac\xfc\xac\xc2",
                                   "\xa4\xfd\xa7\xd3\xb1\x6a"};
// Runs parallel to sampleNames: element e of the struct array pairs entry e of both tables.
const double samplePhones[] = {3486, 3712, 2248};

// Builds one struct element for each pair. The values in a row must stand in the order of the
// field names given to records, name first and then phone. An empty list gives a struct array that
// has both fields but no elements.
tvArray friendRecords(const std::vector<std::pair<std::string, double>> &friends)
{
    std::vector<std::vector<tvArray>> values;
    for (const auto &f : friends)
        values.push_back({str(f.first), scalar(f.second)});
    return records({"name", "phone"}, values);
}

TEST(Recmake, ReturnsTheThreeSampleFriends)
{
    LiveGuard guard;
    Outcome out = callModule("recmake", 1, {});
    ASSERT_FALSE(out.failed) << out.error;
    const tvArray_tag *s = out.result(0);
    // The assertions on class and field count stop the test before the field reads below, which
    // rely on them.
    ASSERT_TRUE(tvIsStruct(s));
    EXPECT_EQ(dims(s), (Dims{1, 3}));
    ASSERT_EQ(tvGetNumberOfFields(s), 2);
    // Field order is part of the expected result here, although recread finds its fields by name.
    EXPECT_STREQ(tvGetFieldNameByNumber(s, 0), "name");
    EXPECT_STREQ(tvGetFieldNameByNumber(s, 1), "phone");
    for (int e = 0; e < 3; ++e) {
        const tvArray_tag *name = tvGetField_730(s, e, "name");
        const tvArray_tag *phone = tvGetField_730(s, e, "phone");
        EXPECT_EQ(text(name), sampleNames[e]) << "element " << e;
        // Each name holds six bytes and must come back as 1x6, so a char element carries one byte
        // and not one two-byte character.
        EXPECT_EQ(dims(name), (Dims{1, 6})) << "element " << e;
        EXPECT_EQ(dims(phone), (Dims{1, 1})) << "element " << e;
        EXPECT_TRUE(tvIsDouble(phone) && !tvIsComplex(phone)) << "element " << e;
        EXPECT_EQ(real(phone), (Values{samplePhones[e]})) << "element " << e;
    }
}

// Slot 0 exists even when nlhs is 0, and recmake fills it just as if one result had been asked
// for.
TEST(Recmake, FillsSlotZeroWhenNoResultIsAskedFor)
{
    LiveGuard guard;
    Outcome out = callModule("recmake", 0, {});
    ASSERT_FALSE(out.failed) << out.error;
    EXPECT_EQ(dims(out.result(0)), (Dims{1, 3}));
}

TEST(Recmake, Refusals)
{
    LiveGuard guard;
    EXPECT_EQ(callModule("recmake", 1, {scalar(1)}).error, "No input argument required.");
    // This call breaks both rules, and the input message wins: arguments are counted before
    // results.
    EXPECT_EQ(callModule("recmake", 2, {scalar(1)}).error, "No input argument required.");
    EXPECT_EQ(callModule("recmake", 2, {}).error, "Too many output arguments.");
}

TEST(Recread, PrintsTheSampleFriendsByteForByte)
{
    LiveGuard guard;
    Outcome made = callModule("recmake", 1, {});
    ASSERT_FALSE(made.failed) << made.error;
    // recread gets a duplicate, while made keeps the array it returned.
    Outcome out = callModule("recread", 0, {tvDuplicateArray(made.result(0))});
    ASSERT_FALSE(out.failed) << out.error;
    // Elements are numbered from 0, the name bytes pass through unchanged and a phone is printed
    // with six decimals, so 3486 reads 3486.000000.
    EXPECT_EQ(out.printed(), "friend[0].name = " + sampleNames[0] + "\n" +
                                 "friend[0].phone = 3486.000000\n"
                                 "friend[1].name = " + sampleNames[1] + "\n" +
                                 "friend[1].phone = 3712.000000\n"
                                 "friend[2].name = " + sampleNames[2] + "\n" +
                                 "friend[2].phone = 2248.000000\n");
    EXPECT_TRUE(out.warnings().empty());
    // recread only prints; the slot that exists for nlhs 0 stays null.
    EXPECT_EQ(out.result(0), nullptr);
}

// These cases mark how much recread tolerates. Fields may come in another order with extra ones
// beside them, a name may be empty, and a phone may hold several values or be complex. Of 7, 8, 9
// only the 7 is printed, and of 2 + 3i only the 2. A struct array without elements succeeds and
// prints nothing.
TEST(Recread, PrintsAnyStructOfThatForm)
{
    struct PrintCase {
        const char *label;
        tvArray argument;
        std::string printed;
    };
    LiveGuard guard;
    PrintCase cases[] = {
        {"two friends", friendRecords({{"abc", 12}, {"de", 34}}),
         "friend[0].name = abc\nfriend[0].phone = 12.000000\n"
         "friend[1].name = de\nfriend[1].phone = 34.000000\n"},
        {"no elements", friendRecords({}), ""},
        {"fields in the other order, one more field",
         records({"phone", "age", "name"}, {{scalar(-5.5), scalar(40), str("x y")}}),
         "friend[0].name = x y\nfriend[0].phone = -5.500000\n"},
        {"empty name, first of several phone values",
         records({"name", "phone"}, {{str(""), row({7, 8, 9})}}),
         "friend[0].name = \nfriend[0].phone = 7.000000\n"},
        {"complex phone, real part", records({"name", "phone"}, {{str("c"), cplx(1, 1, {2}, {3})}}),
         "friend[0].name = c\nfriend[0].phone = 2.000000\n"},
    };
    for (PrintCase &c : cases) {
        Outcome out = callModule("recread", 0, {c.argument});
        // A failure here ends the whole test, so the cases after it are not run.
        ASSERT_FALSE(out.failed) << c.label << ": " << out.error;
        EXPECT_EQ(out.printed(), c.printed) << c.label;
        EXPECT_TRUE(out.warnings().empty()) << c.label;
    }
}

// The checks go from the call to its contents: argument count, result count, struct class, field
// names, then the values in the elements. Field names are case-sensitive, so "Name" does not stand
// in for "name". An unset field, held as a null pointer, is refused with the same message as a
// value of the wrong class.
TEST(Recread, RefusesBeforeReadingAnything)
{
    struct RefusalCase {
        const char *label;
        int nlhs;
        std::vector<tvArray> args;
        std::string error;
    };
    LiveGuard guard;
    RefusalCase cases[] = {
        {"no argument", 0, {}, "One input argument required."},
        {"no argument, one result", 1, {}, "One input argument required."},
        {"one result", 1, {friendRecords({{"a", 1}})}, "No output argument required."},
        {"double", 0, {row({1, 2})}, "Input must be a struct array."},
        {"cell", 0, {cells({str("a"), scalar(1)})}, "Input must be a struct array."},
        {"text", 0, {str("abc")}, "Input must be a struct array."},
        {"no phone field", 0, {records({"name"}, {{str("a")}})}, "Input must have the fields name and phone."},
        {"no name field", 0, {records({"phone", "Name"}, {{scalar(1), str("a")}})},
         "Input must have the fields name and phone."},
        {"name not text", 0, {records({"name", "phone"}, {{scalar(3), scalar(1)}})},
         "Every name must be a character array."},
        {"name unset", 0, {records({"name", "phone"}, {{nullptr, scalar(1)}})},
         "Every name must be a character array."},
        {"name a cell", 0, {records({"name", "phone"}, {{cells({str("a")}), scalar(1)}})},
         "Every name must be a character array."},
        {"phone empty", 0, {records({"name", "phone"}, {{str("a"), empty(0, 0)}})},
         "Every phone must be a nonempty full double array."},
        {"phone unset", 0, {records({"name", "phone"}, {{str("a"), nullptr}})},
         "Every phone must be a nonempty full double array."},
        {"phone text", 0, {records({"name", "phone"}, {{str("a"), str("1234")}})},
         "Every phone must be a nonempty full double array."},
        {"phone int32", 0, {records({"name", "phone"}, {{str("a"), numeric(tvINT32_CLASS, 1, 1, {5})}})},
         "Every phone must be a nonempty full double array."},
        {"phone sparse", 0, {records({"name", "phone"}, {{str("a"), sparse(1, 1, {{0, 0, 5.0}})}})},
         "Every phone must be a nonempty full double array."},
        {"bad third of three", 0,
         {records({"name", "phone"}, {{str("a"), scalar(1)}, {str("b"), scalar(2)}, {str("c"), empty(1, 0)}})},
         "Every phone must be a nonempty full double array."},
    };
    for (RefusalCase &c : cases) {
        Outcome out = callModule("recread", c.nlhs, c.args);
        EXPECT_TRUE(out.failed) << c.label;
        EXPECT_EQ(out.error, c.error) << c.label;
        // Printing must wait until the elements have been checked. In the case with a bad third
        // element the first two are good, yet no line of theirs may appear.
        EXPECT_EQ(out.printed(), "") << c.label;
    }
}

} // namespace
