/*
 * Fits interpreter values to the shared array walk: a view for measuring and writing, a builder
 * for reading. Both writing calls pass true for unsetIsAbsent, so the measured size matches the
 * bytes sent.
 */
#include "value_codec.h"

#include "runtime/bridge/value_view.h"
#include "runtime/wire/array_walk.h"

namespace eng {

std::optional<uint64_t> encodedSize(const lang::Value &value)
{
    return wire::encodedSizeOf(lang::ValueArrayView(value, true));
}

bool encodeValue(const lang::Value &value, wire::Sink &sink)
{
    return wire::encodeView(lang::ValueArrayView(value, true), sink);
}

std::optional<lang::Value> decodeValue(wire::Source &source, std::string &error, lang::Value *reusable)
{
    lang::ValueBuilder builder(reusable);
    auto node = wire::decodeWith(source, builder, error);
    if (!lang::ValueBuilder::made(node))
        return std::nullopt;
    return node.take();
}

}  // namespace eng
