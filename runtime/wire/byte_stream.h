// Where encoded bytes go and where they come from.  The array codec and the
// message framing meet here, so that bulk element data is copied once,
// straight between an array and the channel.
#ifndef TARVEK_WIRE_BYTE_STREAM_H
#define TARVEK_WIRE_BYTE_STREAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

class Sink {
public:
    virtual ~Sink() = default;
    // False when the bytes could not be delivered.
    virtual bool write(const void *data, size_t size) = 0;
};

class Source {
public:
    virtual ~Source() = default;
    // False when fewer than size bytes remain or the stream broke.
    virtual bool read(void *data, size_t size) = 0;
    // Bytes left in the current message: what decoders check sizes against.
    virtual uint64_t remaining() const = 0;
};

class VectorSink final : public Sink {
public:
    bool write(const void *data, size_t size) override;
    std::vector<unsigned char> bytes;
};

class MemorySource final : public Source {
public:
    MemorySource(const void *data, size_t size)
        : p_(static_cast<const unsigned char *>(data)), left_(size) {}
    bool read(void *data, size_t size) override;
    uint64_t remaining() const override { return left_; }

private:
    const unsigned char *p_;
    size_t left_;
};

template <class T> bool writeValue(Sink &sink, const T &value) { return sink.write(&value, sizeof value); }
template <class T> bool readValue(Source &source, T &value) { return source.read(&value, sizeof value); }

// Text as a 32-bit length and its bytes.
bool writeText(Sink &sink, std::string_view text);
uint64_t textSize(std::string_view text);
// False when the stream ends or the text is longer than maxLength.
bool readText(Source &source, std::string &text, uint64_t maxLength);

}  // namespace wire

#endif
