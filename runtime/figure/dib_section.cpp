/*
 * Builds the device context, then the bitmap, then selects one into the other; a failure returns
 * early with bits_ still null, which is what valid() tests.
 */
#include "dib_section.h"

namespace figure {

DibSection::DibSection(int width, int height) : width_(width), height_(height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_)
        return;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_)
        return;
    previous_ = SelectObject(dc_, bitmap_);
    bits_ = static_cast<uint32_t *>(bits);
}

DibSection::~DibSection()
{
    // GDI cannot delete a bitmap while it is selected, so the previous one goes back first.
    if (previous_)
        SelectObject(dc_, previous_);
    if (bitmap_)
        DeleteObject(bitmap_);
    if (dc_)
        DeleteDC(dc_);
}

}  // namespace figure
