// The array codec and the channel framing, in one process: round trips
// of every class, bad input refused without leaks, and bodies that cross
// the shared section while a peer thread copies them back.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "array_cases.h"
#include "array_compare.h"
#include "runtime/wire/array_codec.h"
#include "runtime/wire/array_format.h"
#include "runtime/wire/channel.h"
#include "tests/support/modcall.h"

namespace {

using engtest::arrayCases;
using engtest::arrayDifference;
using engtest::encoded;

TEST(WireCodec, EveryCaseRoundTripsBitForBit)
{
    ts::LiveGuard guard;
    for (const auto &c : arrayCases()) {
        ts::Owned original = ts::own(c.make());
        ASSERT_TRUE(original) << c.name;
        const auto bytes = encoded(original.get());
        // value_or(0) turns a refused size into a plain mismatch, since an encoding has at least
        // its header. The two must agree exactly, because a channel is told the size before
        // encodeArray writes the body.
        EXPECT_EQ(wire::encodedSize(original.get()).value_or(0), bytes.size()) << c.name;
        wire::MemorySource source(bytes.data(), bytes.size());
        std::string error;
        ts::Owned copy = ts::own(wire::decodeArray(source, error));
        ASSERT_TRUE(copy) << c.name << ": " << error;
        EXPECT_EQ(arrayDifference(original.get(), copy.get()), "") << c.name;
        // The decoder must take exactly the bytes of its array: nested arrays lie one behind the
        // other, and a byte left over would shift the next one.
        EXPECT_EQ(source.remaining(), 0u) << c.name;
    }
}

TEST(WireCodec, EveryTruncationIsRefusedWithoutLeaks)
{
    ts::LiveGuard guard;
    ts::Owned original = ts::own(arrayCases()[24].make());  // the nested struct
    // The index depends on the order of arrayCases(), so the name is checked as well.
    ASSERT_EQ(arrayCases()[24].name, "struct nested");
    const auto bytes = encoded(original.get());
    // Covers lengths 0 to size - 1; the full length is left out because it decodes. Cuts far
    // inside the struct leave partly built containers, which the decoder has to release itself.
    for (size_t length = 0; length < bytes.size(); ++length) {
        wire::MemorySource source(bytes.data(), length);
        std::string error;
        EXPECT_EQ(wire::decodeArray(source, error), nullptr) << "prefix " << length;
        EXPECT_FALSE(error.empty());
    }
}

// Encodings of a small double matrix, then of a sparse one, with one field
// changed to something no encoder writes.
std::vector<unsigned char> tampered(tvArray base, size_t offset, const void *value, size_t size)
{
    // Takes over base, which callers create in the argument, and keeps only a copy of its bytes.
    // The patch overwrites in place, so offset + size must stay within the encoding.
    ts::Owned a = ts::own(base);
    auto bytes = encoded(a.get());
    std::memcpy(bytes.data() + offset, value, size);
    return bytes;
}

TEST(WireCodec, CorruptHeadersAreRefused)
{
    ts::LiveGuard guard;
    // As the row count of a two-column matrix this gives 2^63 elements, which still fits 64 bits,
    // but times 8 bytes it wraps to 0; a size check on the plain product would let it through.
    const uint64_t huge = uint64_t(1) << 62;
    const uint16_t oneDim = 1;
    const uint8_t badClass = 99, badFlags = 0x80, complexFlag = wire::kComplex;
    const uint64_t badStart = 5, badRow = 9;
    // The bases all have two dimensions, so the data starts 16 bytes after the header. In the
    // sparse ones nzmax lies at data, the three column starts at data + 8 and the first row index
    // at data + 8 + 24 = data + 32.
    const size_t dims = sizeof(wire::ArrayHeader), data = dims + 16;
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"numel beyond the message", tampered(ts::mat(2, 2, {1, 2, 3, 4}), dims, &huge, 8)},
        {"one dimension", tampered(ts::mat(2, 2, {1, 2, 3, 4}), 2, &oneDim, 2)},
        {"unknown class", tampered(ts::mat(2, 2, {1, 2, 3, 4}), 0, &badClass, 1)},
        {"unknown flags", tampered(ts::mat(2, 2, {1, 2, 3, 4}), 1, &badFlags, 1)},
        {"complex logical", tampered(ts::logical(1, 2, {true, false}), 1, &complexFlag, 1)},
        {"sparse column starts", tampered(ts::sparse(3, 2, {{0, 0, 1}, {1, 1, 2}}), data + 8, &badStart, 8)},
        {"sparse row index", tampered(ts::sparse(3, 2, {{0, 0, 1}, {1, 1, 2}}), data + 32, &badRow, 8)},
        {"cell marker", tampered(ts::cells({ts::scalar(1)}), data, &badClass, 1)},
    };
    for (const auto &c : cases) {
        wire::MemorySource source(c.bytes.data(), c.bytes.size());
        std::string error;
        EXPECT_EQ(wire::decodeArray(source, error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Two channels joined back to back; the peer runs on its own thread and
// sends every message back unchanged, as a second process would.  The
// array library serves one thread at a time, so the peer is done with its
// arrays before it answers and the test thread goes on.
struct Link {
    std::unique_ptr<wire::Channel> local, remote;
};

Link makeLink()
{
    HANDLE r1, w1, r2, w2, copy;
    EXPECT_TRUE(CreatePipe(&r1, &w1, nullptr, 0));
    EXPECT_TRUE(CreatePipe(&r2, &w2, nullptr, 0));
    wire::UniqueHandle section = wire::createSection();
    // Each channel owns its handles, so the second one needs a handle of its own to the same
    // section, made before the first is moved away.
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), section.get(), GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    Link link;
    // The pipes are crossed: local writes w1 and remote reads r1, remote writes w2 and local reads
    // r2.
    link.local = std::make_unique<wire::Channel>(wire::UniqueHandle(r2), wire::UniqueHandle(w1), std::move(section));
    link.remote = std::make_unique<wire::Channel>(wire::UniqueHandle(r1), wire::UniqueHandle(w2), wire::UniqueHandle(copy));
    return link;
}

DWORD WINAPI echo(void *param)
{
    auto &remote = *static_cast<wire::Channel *>(param);
    uint32_t kind = 0;
    while (remote.receive(kind) && kind != 0) {
        std::string error;
        tvArray a = wire::decodeArray(remote.body(), error);
        wire::VectorSink reply;
        // An array that does not decode is answered with an empty body, so the test thread gets a
        // reply to report on instead of waiting.
        if (a) {
            wire::encodeArray(a, reply);
            tvDestroyArray(a);
        }
        remote.send(kind, reply.bytes.size(),
                    [&](wire::Sink &s) { return s.write(reply.bytes.data(), reply.bytes.size()); });
    }
    remote.send(0, 0, [](wire::Sink &) { return true; });
    return 0;
}

TEST(WireChannel, ArraysCrossAndComeBackThroughPipeAndSection)
{
    ts::LiveGuard guard;
    Link link = makeLink();
    HANDLE peer = CreateThread(nullptr, 0, echo, link.remote.get(), 0, nullptr);
    ASSERT_TRUE(peer);
    // Starts above 0, which means stop, and changes with every case, so a reply belonging to
    // another message shows.
    uint32_t kind = 7;
    for (const auto &c : arrayCases()) {
        ts::Owned original = ts::own(c.make());
        const uint64_t size = *wire::encodedSize(original.get());
        ASSERT_TRUE(link.local->send(kind, size, [&](wire::Sink &s) { return wire::encodeArray(original.get(), s); }))
            << c.name;
        uint32_t back = 0;
        ASSERT_TRUE(link.local->receive(back)) << c.name;
        EXPECT_EQ(back, kind);
        std::string error;
        ts::Owned copy = ts::own(wire::decodeArray(link.local->body(), error));
        EXPECT_EQ(arrayDifference(original.get(), copy.get()), "") << c.name << " " << error;
        ++kind;
    }
    link.local->send(0, 0, [](wire::Sink &) { return true; });
    uint32_t last = 1;
    EXPECT_TRUE(link.local->receive(last));
    EXPECT_EQ(last, 0u);
    // The peer uses link.remote through a bare pointer, so it must have finished before link goes
    // out of scope.
    WaitForSingleObject(peer, INFINITE);
    CloseHandle(peer);
}

TEST(WireChannel, APeerThatGoesBreaksTheChannelInsteadOfBlocking)
{
    Link link = makeLink();
    // Destroying remote closes the peer's pipe ends; with no writer left, a read ends with an
    // error instead of waiting.
    link.remote.reset();
    uint32_t kind = 0;
    EXPECT_FALSE(link.local->receive(kind));
    EXPECT_TRUE(link.local->broken());
    EXPECT_FALSE(link.local->send(1, 0, [](wire::Sink &) { return true; }));
}

TEST(WireChannel, ABodyShorterThanAnnouncedIsRefused)
{
    Link link = makeLink();
    // Three bytes where ten were announced: a receiver would take bytes of the next message for
    // the missing seven, so the channel must not be used further.
    EXPECT_FALSE(link.local->send(1, 10, [](wire::Sink &s) { return s.write("abc", 3); }));
    EXPECT_TRUE(link.local->broken());
}

}  // namespace
