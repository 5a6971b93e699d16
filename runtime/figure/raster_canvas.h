// A canvas that paints a bitmap: shapes through the coverage rasteriser,
// so their edges are smooth; text through GDI with smoothed fonts.
#ifndef TARVEK_FIGURE_RASTER_CANVAS_H
#define TARVEK_FIGURE_RASTER_CANVAS_H

#include "canvas.h"
#include "dib_section.h"

namespace figure {

class RasterCanvas : public Canvas {
public:
    explicit RasterCanvas(DibSection &dib);

    void fillRect(double left, double top, double right, double bottom, COLORREF color) override;
    void fillPolygon(const std::vector<PointF> &points, COLORREF color) override;
    void polyline(const std::vector<PointF> &points, const Stroke &stroke, bool closed) override;
    void text(const std::vector<GlyphRun> &runs, COLORREF color) override;
    void beginClip(const RECT &box) override { clip_ = box; }
    void endClip() override { clip_ = whole(); }

private:
    RECT whole() const { return {0, 0, dib_.width(), dib_.height()}; }
    Surface surface() const;

    DibSection &dib_;
    RECT clip_;
};

}  // namespace figure

#endif
