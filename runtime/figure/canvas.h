// What drawing a figure needs of a surface: filled rectangles and
// polygons, stroked lines, and text already laid out in runs.  A raster
// canvas paints pixels; an SVG canvas writes the same shapes as vectors.
// Coordinates are pixels of the picture, y downwards, and may be fractional.
#ifndef TARVEK_FIGURE_CANVAS_H
#define TARVEK_FIGURE_CANVAS_H

#include <windows.h>

#include <string>
#include <vector>

#include "coverage_raster.h"

namespace figure {

struct Stroke {
    COLORREF color = 0;
    double width = 1;             // pixels
    std::vector<double> dashes;   // on, off, ... (pixels); empty: solid
};

// Text on one baseline at one size, starting at (x, y) on the baseline;
// vertical text reads upwards.
struct GlyphRun {
    std::wstring text;
    double x = 0, y = 0, size = 10;
    bool bold = false, vertical = false;
};

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void fillRect(double left, double top, double right, double bottom, COLORREF color) = 0;
    virtual void fillPolygon(const std::vector<PointF> &points, COLORREF color) = 0;
    virtual void polyline(const std::vector<PointF> &points, const Stroke &stroke, bool closed) = 0;
    virtual void text(const std::vector<GlyphRun> &runs, COLORREF color) = 0;
    // What follows is cut to the box, until clipping is ended.
    virtual void beginClip(const RECT &box) = 0;
    virtual void endClip() = 0;
};

}  // namespace figure

#endif
