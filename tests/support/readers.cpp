// Reading results back as plain values.
#include <cmath>

#include "modcall.h"

namespace ts {
namespace {

template <typename T>
Values readAs(const void *data, uint64_t count)
{
    const T *in = static_cast<const T *>(data);
    return Values(in, in + count);
}

Values read(const tvArray_tag *a, const void *data)
{
    // A real array has no imaginary data, so imag() of it ends here with an empty vector, not with
    // zeros.
    if (!a || !data)
        return {};
    // For a sparse array the last column start is the number of stored values: a 3 x 2 array with
    // column starts 0, 1, 2 gives 2 here, not its 6 elements.
    uint64_t count = tvIsSparse(a) ? tvGetJc_730(a)[tvGetN(a)] : tvGetNumberOfElements(a);
    switch (tvGetClassID(a)) {
    case tvDOUBLE_CLASS: return readAs<double>(data, count);
    case tvSINGLE_CLASS: return readAs<float>(data, count);
    case tvINT8_CLASS: return readAs<int8_t>(data, count);
    case tvUINT8_CLASS: return readAs<uint8_t>(data, count);
    case tvINT16_CLASS: return readAs<int16_t>(data, count);
    case tvUINT16_CLASS: return readAs<uint16_t>(data, count);
    case tvINT32_CLASS: return readAs<int32_t>(data, count);
    case tvUINT32_CLASS: return readAs<uint32_t>(data, count);
    case tvINT64_CLASS: return readAs<int64_t>(data, count);
    case tvUINT64_CLASS: return readAs<uint64_t>(data, count);
    case tvLOGICAL_CLASS: return readAs<uint8_t>(data, count);
    // Read as unsigned, so a byte such as 0xA4 becomes 164 and not a negative number.
    case tvCHAR_CLASS: return readAs<unsigned char>(data, count);
    default: return {};
    }
}

} // namespace

Dims dims(const tvArray_tag *a)
{
    if (!a)
        return {};
    const uint64_t *d = a->get_dimensions();
    return Dims(d, d + tvGetNumberOfDimensions_730(a));
}

std::string className(const tvArray_tag *a) { return a ? tvGetClassName(a) : ""; }

Values real(const tvArray_tag *a) { return read(a, tvGetData(a)); }
Values imag(const tvArray_tag *a) { return read(a, tvGetImagData(a)); }

std::string text(const tvArray_tag *a)
{
    if (!a || !tvIsChar(a))
        return {};
    const char *data = static_cast<const char *>(tvGetData(a));
    // Built from a pointer range, so zero bytes inside the text are kept and no terminator is
    // needed.
    return std::string(data, data + tvGetNumberOfElements(a));
}

bool sameValues(const Values &a, const Values &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        bool bothNaN = std::isnan(a[i]) && std::isnan(b[i]);
        // 0.0 == -0.0 holds, so the sign bits are compared as well; for a pair of NaNs the sign is
        // ignored.
        if (!bothNaN && (a[i] != b[i] || std::signbit(a[i]) != std::signbit(b[i])))
            return false;
    }
    return true;
}

} // namespace ts
