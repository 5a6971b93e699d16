// A canvas that writes the shapes and text as an SVG document: the same
// coordinates as the picture, text kept as text.
#ifndef TARVEK_FIGURE_SVG_CANVAS_H
#define TARVEK_FIGURE_SVG_CANVAS_H

#include <string>

#include "canvas.h"

namespace figure {

class SvgCanvas : public Canvas {
public:
    SvgCanvas(int width, int height);

    void fillRect(double left, double top, double right, double bottom, COLORREF color) override;
    void fillPolygon(const std::vector<PointF> &points, COLORREF color) override;
    void polyline(const std::vector<PointF> &points, const Stroke &stroke, bool closed) override;
    void text(const std::vector<GlyphRun> &runs, COLORREF color) override;
    void beginClip(const RECT &box) override;
    void endClip() override;

    // The whole document, as UTF-8.
    std::string document() const;

private:
    int width_, height_;
    int clips_ = 0;
    bool clipOpen_ = false;
    std::string body_;
};

}  // namespace figure

#endif
