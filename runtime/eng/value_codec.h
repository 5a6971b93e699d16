// The engine side's codec: interpreter values straight to the wire format
// and back, so that bulk data is copied once on this side too.  It is the
// walk of runtime/wire/array_walk.h over values, with the same checks and
// messages as the host arrays' codec.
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
// one the interpreter cannot hold.  When the array is a full one of the
// same class, complexity and shape as reusable, and no other value shares
// reusable's storage, its elements are read into that storage and the
// result is reusable itself: a big array sent again and again then costs
// no fresh memory.  On failure reusable keeps its storage, though the
// elements may have been partly overwritten if the source broke while
// they were read.
std::optional<lang::Value> decodeValue(wire::Source &source, std::string &error,
                                       lang::Value *reusable = nullptr);

}  // namespace eng

#endif
