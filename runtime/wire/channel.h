// Message framing between a program and its engine process.
//
// Two anonymous pipes carry the frames, one each way; the peer's death
// shows up as a failed read or write on them, so nothing ever waits on a
// peer that has gone.  Bodies larger than an inline limit travel through
// an unnamed shared section of two slots instead, announced slot by slot
// on the pipe and acknowledged by the reader, so that bulk data is copied
// at memory speed and both ends copy at the same time.
#ifndef TARVEK_WIRE_CHANNEL_H
#define TARVEK_WIRE_CHANNEL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "byte_stream.h"
#include "unique_handle.h"

namespace wire {

constexpr size_t kSlotBytes = size_t(16) << 20;
constexpr uint32_t kSlotCount = 2;
constexpr size_t kSectionBytes = kSlotBytes * kSlotCount;
constexpr uint64_t kInlineLimit = 64 * 1024;

// A new unnamed section for a channel, not inheritable; null on failure.
UniqueHandle createSection();

class Channel final : private Source {
public:
    // Takes the pipe ends and the section; a null section means every
    // body goes through the pipe.
    Channel(UniqueHandle in, UniqueHandle out, UniqueHandle section);
    ~Channel() override;
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    // True once a read or write failed or the peer broke the framing.
    bool broken() const { return broken_; }

    // Sends one message whose body is exactly length bytes, written by body.
    bool send(uint32_t kind, uint64_t length, const std::function<bool(Sink &)> &body);
    // Waits for the next message and leaves its body readable through body().
    bool receive(uint32_t &kind);
    Source &body() { return *this; }
    // Drops what is left of the current body, keeping the stream in step.
    bool finishBody();
    // Sends one message whose body is the text (as writeText has it), with
    // one write and no allocation: for a process about to die of a fault,
    // whatever state its heap is in.  At most kLastWordsBytes of text.
    bool sendLastWords(uint32_t kind, const char *text, uint32_t size);
    static constexpr uint32_t kLastWordsBytes = 512;

private:
    class BodySink;

    bool read(void *data, size_t size) override;
    uint64_t remaining() const override { return bodyLeft_; }

    bool readPipe(void *data, size_t size);
    bool writePipe(const void *data, size_t size);
    bool nextChunk();
    bool awaitAck(uint32_t slot);
    unsigned char *slot(uint32_t k) const { return view_ + k * kSlotBytes; }
    bool fail();

    UniqueHandle in_, out_, section_;
    unsigned char *view_ = nullptr;
    bool broken_ = false;

    std::vector<unsigned char> readBuffer_;
    size_t readPos_ = 0, readEnd_ = 0;

    uint64_t bodyLeft_ = 0;
    bool bodyBulk_ = false;
    uint32_t chunkSlot_ = 0;
    size_t chunkPos_ = 0, chunkLeft_ = 0;
};

}  // namespace wire

#endif
