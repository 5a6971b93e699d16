/*
 * Paints into a DIB section in two ways: shapes become contours that are filled straight into the
 * bits, and text is drawn by GDI through the bitmap's device context. Both reach the same pixels,
 * so GDI is flushed whenever control passes from one to the other.
 */
#include "raster_canvas.h"

#include <cmath>

#include "stroke_outline.h"
#include "text_layout.h"

namespace figure {

// whole() reads dib_, so dib_ must stay declared before clip_.
RasterCanvas::RasterCanvas(DibSection &dib) : dib_(dib), clip_(whole()) {}

Surface RasterCanvas::surface() const
{
    // GDI may still hold text it has not written into the bits.
    GdiFlush();
    return {const_cast<uint32_t *>(dib_.pixels()), dib_.width(), dib_.height()};
}

void RasterCanvas::fillRect(double left, double top, double right, double bottom, COLORREF color)
{
    // With left < right and top < bottom these corners already run the positive way, so positive()
    // is not needed.
    fillContours(surface(), clip_, {{{left, top}, {right, top}, {right, bottom}, {left, bottom}}}, color);
}

void RasterCanvas::fillPolygon(const std::vector<PointF> &points, COLORREF color)
{
    if (points.size() > 2)
        fillContours(surface(), clip_, {positive(points)}, color);
}

void RasterCanvas::polyline(const std::vector<PointF> &points, const Stroke &stroke, bool closed)
{
    std::vector<Contour> outline;
    // A closed line is drawn unbroken, whatever its dashes.
    if (closed || stroke.dashes.empty()) {
        outline = strokeOutline(points, stroke.width, closed);
    } else {
        for (const auto &piece : dashPieces(points, stroke.dashes)) {
            auto part = strokeOutline(piece, stroke.width, false);
            outline.insert(outline.end(), part.begin(), part.end());
        }
    }
    fillContours(surface(), clip_, outline, stroke.color);
}

void RasterCanvas::text(const std::vector<GlyphRun> &runs, COLORREF color)
{
    HDC dc = dib_.dc();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    // Makes x and y of a run the left end of its baseline.
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    for (const GlyphRun &r : runs) {
        HFONT font = makeFont(r.text, r.size, r.bold, r.vertical);
        HGDIOBJ old = SelectObject(dc, font);
        TextOutW(dc, int(std::lround(r.x)), int(std::lround(r.y)), r.text.c_str(), int(r.text.size()));
        // The font must be out of the device context before it is deleted.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    GdiFlush();
}

}  // namespace figure
