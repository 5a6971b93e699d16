// Reading a character array back as NUL-terminated text.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "array.h"
#include "runtime/tv/tvhost.h"

namespace {

// Copies what fits and terminates; 0 when the whole text fitted.  A
// non-text array reads as the empty text and reports failure.
template <typename Size>
int copyText(const tvArray_tag *a, char *buffer, Size size)
{
    if constexpr (std::is_signed_v<Size>)
        if (size < 0)
            return 1;
    if (!buffer || size == 0)
        return 1;
    if (!a || tv::cast(a)->cls != tvCHAR_CLASS) {
        buffer[0] = '\0';
        return 1;
    }
    const tv::Array &text = *tv::cast(a);
    uint64_t length = tv::numberOfElements(text);
    uint64_t room = static_cast<uint64_t>(size) - 1;
    size_t copied = static_cast<size_t>(std::min(length, room));
    std::memcpy(buffer, text.real.data(), copied);
    buffer[copied] = '\0';
    return length <= room ? 0 : 1;
}

} // namespace

extern "C" {

int tvGetString(const tvArray_tag *a, char *buffer, tvSize size) { return copyText(a, buffer, size); }

int tvGetString_700(const tvArray_tag *a, char *buffer, tvSize700 size)
{
    return copyText(a, buffer, size);
}

int tvGetString_730(const tvArray_tag *a, char *buffer, tvSize730 size)
{
    return copyText(a, buffer, size);
}

} // extern "C"
