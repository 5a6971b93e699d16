// Anti-aliased filling of outlines into a 32-bit picture: each pixel
// takes the share of its area that the outlines cover, found exactly
// from the signed area each edge sweeps (no sub-samples).  Outlines that
// overlap must run the same way round; their union is what gets painted.
#ifndef TARVEK_FIGURE_COVERAGE_RASTER_H
#define TARVEK_FIGURE_COVERAGE_RASTER_H

#include <windows.h>

#include <cstdint>
#include <vector>

namespace figure {

struct PointF {
    double x = 0, y = 0;
};

using Contour = std::vector<PointF>;

// Pixels as 0x00RRGGBB, rows from the top.
struct Surface {
    uint32_t *pixels = nullptr;
    int width = 0, height = 0;
};

// Blends the colour over the pixels inside clip, each by its coverage.
void fillContours(const Surface &surface, const RECT &clip, const std::vector<Contour> &contours,
                  COLORREF color);

}  // namespace figure

#endif
