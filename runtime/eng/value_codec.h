// The engine side's own codec: interpreter values straight to the wire
// format and back, so that bulk data is copied once on this side too.
#ifndef TARVEK_ENG_VALUE_CODEC_H
#define TARVEK_ENG_VALUE_CODEC_H

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/lang/value.h"
#include "runtime/wire/byte_stream.h"

namespace eng {

std::optional<uint64_t> encodedSize(const lang::Value &value);
bool encodeValue(const lang::Value &value, wire::Sink &sink);
// Nothing, with the reason in error, when the bytes are no valid array or
// one the interpreter cannot hold.
std::optional<lang::Value> decodeValue(wire::Source &source, std::string &error);

}  // namespace eng

#endif
