// Host arrays to bytes and back, every class and shape, bit for bit.
#ifndef TARVEK_WIRE_ARRAY_CODEC_H
#define TARVEK_WIRE_ARRAY_CODEC_H

#include <cstdint>
#include <optional>
#include <string>

#include "../tv/tvhost.h"
#include "byte_stream.h"

namespace wire {

// The encoded size, or nothing for an array of a class that cannot cross.
std::optional<uint64_t> encodedSize(const tvArray_tag *array);
bool encodeArray(const tvArray_tag *array, Sink &sink);
// A new array owned by the caller, or null with the reason in error.
tvArray decodeArray(Source &source, std::string &error);

}  // namespace wire

#endif
