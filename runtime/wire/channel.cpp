/*
 * Frames messages over a pair of pipes and moves large bodies through a shared section. send()
 * writes a header and then either the whole body inline or chunks placed in the section's slots,
 * each announced by a notice and later acknowledged; receive() reads the header and read() takes
 * the body out on demand. Headers, notices and acks share the pipes, so both ends must consume
 * them in the same order, which is why receive() first finishes the previous body. Once broken_ is
 * set, send() and receive() refuse further work.
 */
#include "channel.h"

#include <algorithm>
#include <cstring>

namespace wire {
namespace {

enum FrameFlags : uint32_t { kBulk = 1 };

// Sent as raw bytes, 16 in all, so both ends must agree on this layout; length counts the body
// only, not the chunk notices.
struct FrameHeader {
    uint32_t kind;
    uint32_t flags;
    uint64_t length;
};

struct ChunkNotice {
    uint32_t slot;
    uint32_t bytes;
};

struct ChunkAck {
    uint32_t slot;
    uint32_t reserved;
};

constexpr size_t kReadBuffer = 64 * 1024;

}  // namespace

UniqueHandle createSection()
{
    return UniqueHandle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           static_cast<DWORD>(kSectionBytes), nullptr));
}

Channel::Channel(UniqueHandle in, UniqueHandle out, UniqueHandle section)
    : in_(std::move(in)), out_(std::move(out)), section_(std::move(section)),
      readBuffer_(kReadBuffer)
{
    // When mapping fails view_ stays null, so send() puts every body in the pipe and receive()
    // rejects bulk frames.
    if (section_)
        view_ = static_cast<unsigned char *>(
            MapViewOfFile(section_.get(), FILE_MAP_ALL_ACCESS, 0, 0, kSectionBytes));
    broken_ = !in_ || !out_;
}

Channel::~Channel()
{
    if (view_)
        UnmapViewOfFile(view_);
}

bool Channel::fail()
{
    broken_ = true;
    return false;
}

bool Channel::writePipe(const void *data, size_t size)
{
    const auto *p = static_cast<const unsigned char *>(data);
    while (size && !broken_) {
        DWORD done = 0;
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        if (!WriteFile(out_.get(), p, ask, &done, nullptr) || done == 0)
            return fail();
        p += done;
        size -= done;
    }
    return !broken_;
}

bool Channel::readPipe(void *data, size_t size)
{
    auto *p = static_cast<unsigned char *>(data);
    while (size && !broken_) {
        // Buffered bytes go first: they arrived before anything still in the pipe, and may already
        // belong to the next ack, notice or frame.
        if (readPos_ < readEnd_) {
            const size_t n = std::min(size, readEnd_ - readPos_);
            std::memcpy(p, readBuffer_.data() + readPos_, n);
            readPos_ += n;
            p += n;
            size -= n;
            continue;
        }
        // Large reads go straight to their destination; small ones take
        // whatever the pipe holds, so one call usually brings a whole frame.
        const bool direct = size >= readBuffer_.size();
        unsigned char *target = direct ? p : readBuffer_.data();
        const DWORD ask = static_cast<DWORD>(direct ? std::min<size_t>(size, 1u << 30) : readBuffer_.size());
        DWORD done = 0;
        if (!ReadFile(in_.get(), target, ask, &done, nullptr) || done == 0)
            return fail();
        if (direct) {
            p += done;
            size -= done;
        } else {
            readPos_ = 0;
            readEnd_ = done;
        }
    }
    return !broken_;
}

class Channel::BodySink final : public Sink {
public:
    BodySink(Channel &channel, bool bulk) : c_(channel), bulk_(bulk) {}

    bool write(const void *data, size_t size) override
    {
        written_ += size;
        if (!bulk_) {
            const size_t at = inline_.size();
            inline_.resize(at + size);
            if (size)
                std::memcpy(inline_.data() + at, data, size);
            return true;
        }
        const auto *p = static_cast<const unsigned char *>(data);
        while (size) {
            // A full slot is announced only when more bytes come; the last one, full or partial,
            // is left to the closing flush() in send().
            if (fill_ == kSlotBytes && !flush())
                return false;
            // Slots are reused in turn: a 40 MiB body puts 16 MiB in slot 0 and 16 in slot 1, then
            // waits for the ack of slot 0 before overwriting it with the last 8.
            if (fill_ == 0 && busy_[slot_]) {
                if (!c_.awaitAck(slot_))
                    return false;
                busy_[slot_] = false;
            }
            const size_t n = std::min(size, kSlotBytes - fill_);
            std::memcpy(c_.slot(slot_) + fill_, p, n);
            fill_ += n;
            p += n;
            size -= n;
        }
        return true;
    }

    // Announces the filled part of the current slot and moves to the next.
    bool flush()
    {
        if (fill_ == 0)
            return true;
        const ChunkNotice notice{slot_, static_cast<uint32_t>(fill_)};
        if (!c_.writePipe(&notice, sizeof notice))
            return false;
        busy_[slot_] = true;
        slot_ = (slot_ + 1) % kSlotCount;
        fill_ = 0;
        return true;
    }

    // Waits until the reader has taken every slot: the section is free again.
    bool drain()
    {
        // After a flush slot_ is the oldest slot, so acks are awaited in the order the reader
        // sends them: for a 40 MiB body, slot 1 and then slot 0.
        for (uint32_t k = 0; k < kSlotCount; ++k) {
            if (busy_[slot_] && !c_.awaitAck(slot_))
                return false;
            busy_[slot_] = false;
            slot_ = (slot_ + 1) % kSlotCount;
        }
        return true;
    }

    std::vector<unsigned char> inline_;
    // Counts body bytes only, while inline_ also holds the header, so send() can compare this with
    // the announced length.
    uint64_t written_ = 0;

private:
    Channel &c_;
    bool bulk_;
    uint32_t slot_ = 0;
    size_t fill_ = 0;
    bool busy_[kSlotCount] = {};
};

bool Channel::awaitAck(uint32_t slot)
{
    ChunkAck ack{};
    // An ack for another slot means the two ends disagree on the order, so the channel is given
    // up.
    if (!readPipe(&ack, sizeof ack) || ack.slot != slot)
        return fail();
    return true;
}

bool Channel::send(uint32_t kind, uint64_t length, const std::function<bool(Sink &)> &body)
{
    if (broken_)
        return false;
    const bool bulk = view_ && length > kInlineLimit;
    const FrameHeader header{kind, bulk ? kBulk : 0u, length};
    BodySink sink(*this, bulk);
    if (bulk) {
        if (!writePipe(&header, sizeof header))
            return false;
    } else {
        sink.inline_.resize(sizeof header);
        std::memcpy(sink.inline_.data(), &header, sizeof header);
        sink.inline_.reserve(sizeof header + length);
    }
    const bool wrote = body(sink);
    // A body that does not match its announced length would leave the
    // reader out of step for good; such a channel is given up.
    if (!wrote || sink.written_ != length)
        return fail();
    // Without drain(), the next bulk send, whose BodySink starts with every slot marked free,
    // could overwrite data the reader has not copied yet.
    if (bulk)
        return sink.flush() && sink.drain();
    return writePipe(sink.inline_.data(), sink.inline_.size());
}

bool Channel::sendLastWords(uint32_t kind, const char *text, uint32_t size)
{
    size = std::min(size, kLastWordsBytes);
    // Built on the stack and written without writePipe(), so broken_ is not consulted; five
    // characters of text make 16 + 4 + 5 = 25 bytes.
    unsigned char frame[sizeof(FrameHeader) + sizeof(uint32_t) + kLastWordsBytes];
    const FrameHeader header{kind, 0, sizeof(uint32_t) + size};
    std::memcpy(frame, &header, sizeof header);
    std::memcpy(frame + sizeof header, &size, sizeof size);
    std::memcpy(frame + sizeof header + sizeof size, text, size);
    DWORD done = 0;
    const DWORD total = static_cast<DWORD>(sizeof header + sizeof size + size);
    return WriteFile(out_.get(), frame, total, &done, nullptr) && done == total;
}

bool Channel::receive(uint32_t &kind)
{
    if (broken_ || !finishBody())
        return false;
    FrameHeader header{};
    if (!readPipe(&header, sizeof header))
        return false;
    if ((header.flags & ~kBulk) || ((header.flags & kBulk) && !view_))
        return fail();
    kind = header.kind;
    bodyLeft_ = header.length;
    bodyBulk_ = header.flags & kBulk;
    chunkLeft_ = 0;
    return true;
}

bool Channel::nextChunk()
{
    ChunkNotice notice{};
    if (!readPipe(&notice, sizeof notice))
        return false;
    // These bounds keep every copy inside the mapped slots and chunkLeft_ within bodyLeft_.
    if (notice.slot >= kSlotCount || notice.bytes == 0 || notice.bytes > kSlotBytes ||
        notice.bytes > bodyLeft_)
        return fail();
    chunkSlot_ = notice.slot;
    chunkPos_ = 0;
    chunkLeft_ = notice.bytes;
    return true;
}

bool Channel::read(void *data, size_t size)
{
    // Asking past the body fails without breaking the channel, so a decoder that gives up leaves
    // the rest for finishBody().
    if (broken_ || size > bodyLeft_)
        return false;
    if (!bodyBulk_) {
        if (!readPipe(data, size))
            return false;
        bodyLeft_ -= size;
        return true;
    }
    auto *p = static_cast<unsigned char *>(data);
    while (size) {
        if (chunkLeft_ == 0 && !nextChunk())
            return false;
        const size_t n = std::min(size, chunkLeft_);
        if (p)
            std::memcpy(p, slot(chunkSlot_) + chunkPos_, n);
        chunkPos_ += n;
        chunkLeft_ -= n;
        bodyLeft_ -= n;
        size -= n;
        if (p)
            p += n;
        // The ack goes out only once the whole chunk is consumed, since the sender may then
        // overwrite the slot.
        if (chunkLeft_ == 0) {
            const ChunkAck ack{chunkSlot_, 0};
            if (!writePipe(&ack, sizeof ack))
                return false;
        }
    }
    return true;
}

bool Channel::finishBody()
{
    // Unwanted chunks still have to be taken and acknowledged, or the sender would keep waiting
    // for its slots; the null target makes read() skip the copying.
    if (bodyBulk_)
        return bodyLeft_ == 0 || read(nullptr, bodyLeft_);
    unsigned char scratch[4096];
    while (bodyLeft_ && !broken_) {
        const size_t n = std::min<uint64_t>(bodyLeft_, sizeof scratch);
        if (!read(scratch, n))
            return false;
    }
    return !broken_;
}

}  // namespace wire
