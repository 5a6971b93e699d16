/*
 * Runs the shared array walk over host arrays: a null array has no size and fails to encode, and a
 * decoded one leaves its node through release().
 */
#include "array_codec.h"

#include "array_walk.h"
#include "host_array_view.h"

namespace wire {

std::optional<uint64_t> encodedSize(const tvArray_tag *array)
{
    return array ? encodedSizeOf(HostArrayView(array)) : std::nullopt;
}

bool encodeArray(const tvArray_tag *array, Sink &sink)
{
    return array && encodeView(HostArrayView(array), sink);
}

tvArray decodeArray(Source &source, std::string &error)
{
    HostArrayBuilder builder;
    return decodeWith(source, builder, error).release();
}

}  // namespace wire
