// The engine side's codec against the array library's: every case goes
// from a host array to an interpreter value and back unchanged, and cut
// or corrupt bytes are refused.
#include <gtest/gtest.h>
#include <windows.h>

#include "array_cases.h"
#include "array_compare.h"
#include "runtime/eng/value_codec.h"
#include "runtime/wire/array_codec.h"
#include "runtime/wire/array_format.h"
#include "tests/support/modcall.h"

namespace {

using engtest::encoded;

TEST(ValueCodec, EveryCaseBecomesAValueAndComesBackUnchanged)
{
    ts::LiveGuard guard;
    for (const auto &c : engtest::arrayCases()) {
        ts::Owned original = ts::own(c.make());
        const auto bytes = encoded(original.get());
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
        const auto bytes = encoded(original.get());
        for (size_t length = 0; length < bytes.size(); ++length) {
            wire::MemorySource in(bytes.data(), length);
            std::string error;
            EXPECT_FALSE(eng::decodeValue(in, error)) << c.name << " cut to " << length;
        }
    }
    // Five dimensions that are not all trailing ones exceed what a value holds.
    ts::Owned fiveD = ts::own(engtest::patterned(tvDOUBLE_CLASS, {1, 2, 1, 1, 2}));
    const auto bytes = encoded(fiveD.get());
    wire::MemorySource in(bytes.data(), bytes.size());
    std::string error;
    EXPECT_FALSE(eng::decodeValue(in, error));
    EXPECT_FALSE(error.empty());
}

std::optional<lang::Value> decoded(const std::vector<unsigned char> &bytes, size_t length,
                                   lang::Value *reusable = nullptr)
{
    wire::MemorySource in(bytes.data(), length);
    std::string error;
    return eng::decodeValue(in, error, reusable);
}

std::vector<unsigned char> encodedValue(const lang::Value &v)
{
    wire::VectorSink sink;
    EXPECT_TRUE(eng::encodeValue(v, sink));
    return sink.bytes;
}

// Decoding into a value's own storage: only for the same class,
// complexity and shape, only when nothing shares it, and a failed decode
// leaves the value with its storage.
TEST(ValueCodec, ReusesTheStorageOfAnUnsharedValueOfTheSameKind)
{
    ts::LiveGuard guard;
    ts::Owned doubles = ts::own(engtest::patterned(tvDOUBLE_CLASS, {300, 2}));
    const auto bytes = encoded(doubles.get());
    struct Case {
        const char *name;
        tvArray (*make)();
        bool reused;
    } cases[] = {
        {"same kind", [] { return tvCreateDoubleMatrix_730(300, 2, tvREAL); }, true},
        {"other shape", [] { return tvCreateDoubleMatrix_730(2, 300, tvREAL); }, false},
        {"other class", [] { return tvCreateNumericMatrix_730(300, 2, tvINT64_CLASS, tvREAL); }, false},
        {"complex", [] { return tvCreateDoubleMatrix_730(300, 2, tvCOMPLEX); }, false},
    };
    for (const auto &c : cases) {
        ts::Owned start = ts::own(c.make());
        const auto startBytes = encoded(start.get());
        auto old = decoded(startBytes, startBytes.size());
        ASSERT_TRUE(old) << c.name;
        const void *storage = old->data();
        const auto value = decoded(bytes, bytes.size(), &*old);
        ASSERT_TRUE(value) << c.name;
        EXPECT_EQ(value->data() == storage, c.reused) << c.name;
        EXPECT_EQ(encodedValue(*value), bytes) << c.name;
    }

    ts::Owned zeros = ts::own(tvCreateDoubleMatrix_730(300, 2, tvREAL));
    const auto zeroBytes = encoded(zeros.get());
    auto shared = decoded(zeroBytes, zeroBytes.size());
    ASSERT_TRUE(shared);
    const lang::Value holder = *shared;
    const auto value = decoded(bytes, bytes.size(), &*shared);
    ASSERT_TRUE(value);
    EXPECT_NE(value->data(), holder.data());
    EXPECT_EQ(encodedValue(holder), zeroBytes) << "the other holder was written";

    auto cut = decoded(zeroBytes, zeroBytes.size());
    ASSERT_TRUE(cut);
    const void *storage = cut->data();
    EXPECT_FALSE(decoded(bytes, bytes.size() - 1, &*cut));
    EXPECT_EQ(cut->data(), storage);
    EXPECT_EQ(cut->dims(), lang::Dims(300, 2));
}

// The bytes of 1x1 cells nested `levels` deep around a double scalar, as a
// sender could claim them without building anything.
std::vector<unsigned char> nestedCellBytes(int levels)
{
    wire::VectorSink sink;
    const uint64_t one[2] = {1, 1};
    const uint8_t present = 1;
    const double seven = 7;
    for (int k = 0; k <= levels; ++k) {
        wire::ArrayHeader h{};
        h.classId = static_cast<uint8_t>(k < levels ? tvCELL_CLASS : tvDOUBLE_CLASS);
        h.ndim = 2;
        EXPECT_TRUE(wire::writeValue(sink, h) && sink.write(one, sizeof one));
        EXPECT_TRUE(k < levels ? wire::writeValue(sink, present) : wire::writeValue(sink, seven));
    }
    return sink.bytes;
}

// What both codecs make of one byte stream.
struct NestingRun {
    const std::vector<unsigned char> *bytes = nullptr;
    std::string arrayError, valueError;
    bool arrayDecoded = false, valueDecoded = false;
    bool arrayEncodesSame = false, valueEncodesSame = false;
    size_t liveBefore = 0, liveAfter = 0;
};

DWORD WINAPI decodeBothWays(void *param)
{
    NestingRun &run = *static_cast<NestingRun *>(param);
    const auto &bytes = *run.bytes;
    run.liveBefore = tvLiveArrayCount();
    {
        wire::MemorySource arrayIn(bytes.data(), bytes.size());
        ts::Owned array = ts::own(wire::decodeArray(arrayIn, run.arrayError));
        wire::MemorySource valueIn(bytes.data(), bytes.size());
        const auto value = eng::decodeValue(valueIn, run.valueError);
        run.arrayDecoded = array != nullptr;
        run.valueDecoded = value.has_value();
        wire::VectorSink fromArray, fromValue;
        run.arrayEncodesSame = array && wire::encodeArray(array.get(), fromArray) && fromArray.bytes == bytes;
        run.valueEncodesSame = value && eng::encodeValue(*value, fromValue) && fromValue.bytes == bytes;
    }
    run.liveAfter = tvLiveArrayCount();
    return 0;
}

// Both decoders take the deepest nesting allowed and refuse one level more
// or a claim far deeper, whatever the rest of the bytes say, and nothing
// is left behind.  They run on a quarter of the smallest stack a thread of
// a host or a client may have: the deepest walk allowed fits with room.
TEST(ValueCodec, NestingBeyondTheLimitIsRefusedByBothDecoders)
{
    struct Case {
        int levels;
        bool decodes;
    } cases[] = {{wire::kMaxDepth, true}, {wire::kMaxDepth + 1, false}, {500000, false}};
    for (const auto &c : cases) {
        const auto bytes = nestedCellBytes(c.levels);
        NestingRun run;
        run.bytes = &bytes;
        HANDLE thread = CreateThread(nullptr, 256 * 1024, decodeBothWays, &run, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                     nullptr);
        ASSERT_NE(thread, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_EQ(run.arrayDecoded, c.decodes) << c.levels << " levels: " << run.arrayError;
        EXPECT_EQ(run.valueDecoded, c.decodes) << c.levels << " levels: " << run.valueError;
        EXPECT_EQ(run.arrayEncodesSame, c.decodes) << c.levels << " levels";
        EXPECT_EQ(run.valueEncodesSame, c.decodes) << c.levels << " levels";
        if (!c.decodes) {
            EXPECT_EQ(run.arrayError, "arrays nested too deeply");
            EXPECT_EQ(run.valueError, "arrays nested too deeply");
        }
        EXPECT_EQ(run.liveAfter, run.liveBefore) << c.levels << " levels";
    }
}

}  // namespace
