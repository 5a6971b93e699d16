// Damaged and foreign bytes through both decoders, the host arrays' and
// the interpreter values': each is refused with the one message the
// format's walk gives for it, and neither leaves an array or a payload
// behind.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/eng/value_codec.h"
#include "runtime/lang/value.h"
#include "runtime/wire/array_codec.h"
#include "runtime/wire/array_format.h"
#include "tests/support/modcall.h"

namespace {

// Bytes as a sender could claim them, written field by field.
struct Bytes {
    std::vector<unsigned char> b;

    // Appends the bytes of v as they lie in memory, so the argument's type alone fixes the width
    // of a field. That is why callers write uint8_t(0) or uint64_t(2): a bare 2 is an int and
    // would add four bytes, shifting everything behind it.
    template <class T> Bytes &put(T v)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(&v);
        b.insert(b.end(), p, p + sizeof v);
        return *this;
    }
    // Writes class, flags, a 16-bit dimension count and 32 reserved bits, 8 bytes together, then 8
    // bytes per dimension. The count comes from the list, so a bad count is made by passing a list
    // of that length. Dimensions {1, 1} give 8 + 16 = 24 bytes.
    Bytes &header(uint8_t cls, uint8_t flags, std::vector<uint64_t> dims, uint32_t reserved = 0)
    {
        put(cls).put(flags).put(static_cast<uint16_t>(dims.size())).put(reserved);
        for (auto d : dims)
            put(d);
        return *this;
    }
    Bytes &doubles(std::vector<double> values)
    {
        for (auto v : values)
            put(v);
        return *this;
    }
    Bytes &words(std::vector<uint64_t> values)
    {
        for (auto v : values)
            put(v);
        return *this;
    }
    // A 32-bit length, then the characters without a terminator; an empty string becomes four zero
    // bytes.
    Bytes &text(const std::string &s)
    {
        put(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Shortens what has been written so far, so it goes last in a chain. The count must not exceed
    // the size, since the unsigned subtraction would wrap.
    Bytes &cut(size_t count)
    {
        b.resize(b.size() - count);
        return *this;
    }
};

constexpr uint8_t kCell = 1, kStruct = 2, kLogical = 3, kChar = 4, kDouble = 6, kInt8 = 8;
constexpr uint8_t kC = wire::kComplex, kS = wire::kSparse;
// Three of these multiply to 2^120 and overflow a 64-bit element count, while one of them times 1
// still fits and has to be caught by comparing it with the bytes that follow.
constexpr uint64_t kHuge = uint64_t(1) << 40;

// A 3x2 sparse double with entries at (0,0) and (2,1): nzmax, jc, ir, values.
Bytes sparse3x2(uint64_t nzmax, std::vector<uint64_t> jc, std::vector<uint64_t> ir)
{
    // The layout is 24 bytes of header and dimensions, 8 of nzmax, 3 * 8 of jc, 2 * 8 of ir and 2
    // * 8 of values. With jc {0, 1, 2}, column 0 owns entry 0 and column 1 owns entry 1. nzmax is
    // written as claimed and does not resize the lists, so a claim of 1 still comes with two
    // entries.
    Bytes s;
    s.header(kDouble, kS, {3, 2}).put(nzmax).words(jc).words(ir);
    return s.doubles({1, 2});
}

struct Case {
    const char *what;
    Bytes bytes;
    const char *message;
    // Host arrays keep up to 32 dimensions, values four: a shape only the
    // host decoder takes.
    bool hostDecodes = false;
};

std::vector<Case> damagedInputs()
{
    // The messages also pin the order of the checks: class 0 and sparse int8 end after the
    // dimensions, so their refusal must not wait for data. Where the second cell marker is
    // missing, the first cell decodes completely, which leaves the decoder a finished child to
    // release. Column starts {0, 2, 1} fail because 1 is below 2, and row 3 because three rows end
    // at 2.
    return {
        {"empty message", Bytes(), "truncated array header"},
        {"header cut", Bytes().put(uint32_t(kDouble)), "truncated array header"},
        {"one dimension", Bytes().header(kDouble, 0, {4}).doubles({1, 2, 3, 4}), "bad dimension count"},
        {"33 dimensions", Bytes().header(kDouble, 0, std::vector<uint64_t>(33, 1)).doubles({1}),
         "bad dimension count"},
        {"reserved bits set", Bytes().header(kDouble, 0, {1, 1}, 7).doubles({1}), "bad dimension count"},
        {"dimensions cut", Bytes().header(kDouble, 0, {1, 1}).cut(4), "truncated dimensions"},
        {"element count overflows", Bytes().header(kDouble, 0, {kHuge, kHuge, kHuge}), "element count overflows"},
        {"unknown flags", Bytes().header(kDouble, 0x80, {1, 1}).doubles({1}), "unknown array flags"},
        {"class 0", Bytes().header(0, 0, {1, 1}), "unknown array class"},
        {"the void class", Bytes().header(5, 0, {1, 1}), "unknown array class"},
        {"a function handle", Bytes().header(16, 0, {1, 1}), "unknown array class"},
        {"class 99", Bytes().header(99, 0, {1, 1}).doubles({1}), "unknown array class"},
        {"complex cell", Bytes().header(kCell, kC, {1, 1}).put(uint8_t(0)), "complex container"},
        {"complex logical", Bytes().header(kLogical, kC, {1, 2}).put(uint16_t(1)).put(uint16_t(0)),
         "complex array of a class without imaginary part"},
        {"complex char", Bytes().header(kChar, kC, {1, 1}).put(uint16_t(0x4141)),
         "complex array of a class without imaginary part"},
        {"more elements than bytes", Bytes().header(kDouble, 0, {kHuge, 1}).doubles({1}), "element data truncated"},
        {"real part cut", Bytes().header(kDouble, 0, {2, 2}).doubles({1, 2, 3, 4}).cut(1), "element data truncated"},
        {"imaginary part cut", Bytes().header(kDouble, kC, {1, 2}).doubles({1, 2, 3, 4}).cut(1),
         "element data truncated"},
        {"sparse int8", Bytes().header(kInt8, kS, {1, 1}), "bad sparse array"},
        {"sparse of three dimensions", Bytes().header(kDouble, kS, {1, 1, 2}), "bad sparse array"},
        {"sparse column starts cut", Bytes().header(kDouble, kS, {3, 2}).put(uint64_t(2)).words({0, 1}),
         "sparse storage truncated"},
        {"sparse values cut", sparse3x2(2, {0, 1, 2}, {0, 2}).cut(1), "sparse storage truncated"},
        {"sparse columns going back", sparse3x2(2, {0, 2, 1}, {0, 2}), "bad sparse column starts"},
        {"sparse first column start", sparse3x2(2, {1, 1, 2}, {0, 2}), "bad sparse column starts"},
        {"more entries than room", sparse3x2(1, {0, 1, 2}, {0, 2}), "bad sparse column starts"},
        {"room far beyond the shape", sparse3x2(kHuge, {0, 1, 2}, {0, 2}), "bad sparse capacity"},
        {"sparse row past the last", sparse3x2(2, {0, 1, 2}, {0, 3}), "sparse row index out of range"},
        {"cell marker 2", Bytes().header(kCell, 0, {1, 1}).put(uint8_t(2)), "bad element marker"},
        {"second cell marker missing", Bytes().header(kCell, 0, {1, 2}).put(uint8_t(1)).header(kDouble, 0, {1, 1}).doubles({7}),
         "bad element marker"},
        {"more cells than bytes", Bytes().header(kCell, 0, {1, 1000}).put(uint8_t(0)), "cell elements truncated"},
        {"field count beyond the limit", Bytes().header(kStruct, 0, {1, 1}).put(wire::kMaxFields + 1),
         "bad field names"},
        {"empty field name", Bytes().header(kStruct, 0, {1, 1}).put(uint32_t(1)).text("").put(uint8_t(0)),
         "bad field names"},
        {"field name cut", Bytes().header(kStruct, 0, {1, 1}).put(uint32_t(1)).text("abc").cut(1),
         "bad field names"},
        {"more records than bytes", Bytes().header(kStruct, 0, {1, 1000}).put(uint32_t(1)).text("a").put(uint8_t(0)),
         "struct values truncated"},
        {"a field's value cut",
         Bytes().header(kStruct, 0, {1, 1}).put(uint32_t(1)).text("a").put(uint8_t(1)).header(kDouble, 0, {1, 1}),
         "element data truncated"},
        {"five dimensions", Bytes().header(kDouble, 0, {1, 1, 1, 1, 2}).doubles({1, 2}),
         "too many dimensions for the interpreter", true},
    };
}

TEST(DamagedInput, BothDecodersRefuseEachWithTheSameMessage)
{
    ts::LiveGuard guard;
    // A baseline, because payloads made elsewhere may be alive already; the count after the loop
    // must come back to it.
    const uint64_t payloads = lang::livePayloadCount();
    for (const auto &c : damagedInputs()) {
        const auto &bytes = c.bytes.b;
        std::string hostError, valueError;
        wire::MemorySource hostIn(bytes.data(), bytes.size());
        ts::Owned array = ts::own(wire::decodeArray(hostIn, hostError));
        // A source is used up as it is read, so the second decoder gets a fresh one over the same
        // bytes.
        wire::MemorySource valueIn(bytes.data(), bytes.size());
        EXPECT_FALSE(eng::decodeValue(valueIn, valueError)) << c.what;
        EXPECT_EQ(valueError, c.message) << c.what;
        if (c.hostDecodes) {
            // Five dimensions with 1 * 1 * 1 * 1 * 2 = 2 elements and two doubles are a complete
            // array for the host, so here only the value decoder refuses.
            EXPECT_TRUE(array) << c.what << ": " << hostError;
        } else {
            EXPECT_FALSE(array) << c.what;
            EXPECT_EQ(hostError, c.message) << c.what;
        }
    }
    EXPECT_EQ(lang::livePayloadCount(), payloads);
}

// A value the format has no code for is not sent at all, rather than sent
// as bytes that every decoder refuses.
TEST(DamagedInput, AFunctionHandleHasNoEncoding)
{
    lang::Value handle = lang::Value::functionHandle(nullptr);
    // The size query has to refuse as well as the encoder, so that a sender asking for the size
    // first learns it before anything is written.
    EXPECT_FALSE(eng::encodedSize(handle));
    wire::VectorSink sink;
    EXPECT_FALSE(eng::encodeValue(handle, sink));
}

}  // namespace
