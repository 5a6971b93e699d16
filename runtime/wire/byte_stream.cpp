/*
 * Collects encoded bytes in memory and reads them back, and lays out length-prefixed text over any
 * sink or source.
 */
#include "byte_stream.h"

#include <cstring>

namespace wire {

bool VectorSink::write(const void *data, size_t size)
{
    const auto *p = static_cast<const unsigned char *>(data);
    bytes.insert(bytes.end(), p, p + size);
    return true;
}

bool MemorySource::read(void *data, size_t size)
{
    // A short read takes nothing, so the position and remaining() stay as they were.
    if (size > left_)
        return false;
    if (size)
        std::memcpy(data, p_, size);
    p_ += size;
    left_ -= size;
    return true;
}

bool writeText(Sink &sink, std::string_view text)
{
    const auto length = static_cast<uint32_t>(text.size());
    return writeValue(sink, length) && sink.write(text.data(), text.size());
}

// Must match what writeText() sends: "abc" takes 4 + 3 = 7 bytes.
uint64_t textSize(std::string_view text) { return sizeof(uint32_t) + text.size(); }

bool readText(Source &source, std::string &text, uint64_t maxLength)
{
    uint32_t length = 0;
    // Checked before the resize, so a damaged length cannot claim more memory than the message
    // carries.
    if (!readValue(source, length) || length > maxLength || length > source.remaining())
        return false;
    text.resize(length);
    return source.read(text.data(), length);
}

}  // namespace wire
