// The engine side's codec against the array library's: every case goes
// from a host array to an interpreter value and back unchanged, and cut
// or corrupt bytes are refused.
#include <gtest/gtest.h>

#include "array_cases.h"
#include "array_compare.h"
#include "runtime/eng/value_codec.h"
#include "runtime/wire/array_codec.h"
#include "tests/support/modcall.h"

namespace {

std::vector<unsigned char> encodedArray(const tvArray_tag *a)
{
    wire::VectorSink sink;
    EXPECT_TRUE(wire::encodeArray(a, sink));
    return sink.bytes;
}

TEST(ValueCodec, EveryCaseBecomesAValueAndComesBackUnchanged)
{
    ts::LiveGuard guard;
    for (const auto &c : engtest::arrayCases()) {
        ts::Owned original = ts::own(c.make());
        const auto bytes = encodedArray(original.get());
        wire::MemorySource in(bytes.data(), bytes.size());
        std::string error;
        const auto value = eng::decodeValue(in, error);
        ASSERT_TRUE(value) << c.name << ": " << error;
        wire::VectorSink out;
        ASSERT_TRUE(eng::encodeValue(*value, out)) << c.name;
        EXPECT_EQ(eng::encodedSize(*value).value_or(0), out.bytes.size()) << c.name;
        wire::MemorySource back(out.bytes.data(), out.bytes.size());
        ts::Owned copy = ts::own(wire::decodeArray(back, error));
        EXPECT_EQ(engtest::arrayDifference(original.get(), copy.get()), "") << c.name << " " << error;
    }
}

TEST(ValueCodec, CutOrCorruptBytesAreRefused)
{
    ts::LiveGuard guard;
    for (const auto &c : engtest::arrayCases()) {
        if (c.name != "struct nested" && c.name != "sparse complex" && c.name != "cell nested 2x2")
            continue;
        ts::Owned original = ts::own(c.make());
        const auto bytes = encodedArray(original.get());
        for (size_t length = 0; length < bytes.size(); ++length) {
            wire::MemorySource in(bytes.data(), length);
            std::string error;
            EXPECT_FALSE(eng::decodeValue(in, error)) << c.name << " cut to " << length;
        }
    }
    // Five dimensions that are not all trailing ones exceed what a value holds.
    ts::Owned fiveD = ts::own(engtest::patterned(tvDOUBLE_CLASS, {1, 2, 1, 1, 2}));
    const auto bytes = encodedArray(fiveD.get());
    wire::MemorySource in(bytes.data(), bytes.size());
    std::string error;
    EXPECT_FALSE(eng::decodeValue(in, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
