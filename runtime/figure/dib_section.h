// A 32-bit top-down bitmap selected into its own memory device context:
// GDI draws into it with or without a display.
#ifndef TARVEK_FIGURE_DIB_SECTION_H
#define TARVEK_FIGURE_DIB_SECTION_H

#include <windows.h>

#include <cstdint>

namespace figure {

class DibSection {
public:
    DibSection(int width, int height);
    ~DibSection();
    DibSection(const DibSection &) = delete;
    DibSection &operator=(const DibSection &) = delete;

    bool valid() const { return bits_ != nullptr; }
    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ * 4; }
    // Pixels as 0x00RRGGBB, rows from the top.
    const uint32_t *pixels() const { return bits_; }
    uint32_t pixel(int x, int y) const { return bits_[y * width_ + x] & 0xFFFFFF; }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint32_t *bits_ = nullptr;
};

}  // namespace figure

#endif
