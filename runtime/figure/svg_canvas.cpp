/*
 * Writes the drawing as SVG text. Each drawing call appends elements to body_, so later shapes lie
 * over earlier ones, and document() wraps the result in the header and the closing tag. A clip is
 * a group left open until endClip() or the next beginClip(), and clipOpen_ records whether its end
 * tag is still owed.
 */
#include "svg_canvas.h"

#include <cstdio>

namespace figure {
namespace {

// Two decimals at most, without trailing zeros: 2.50 becomes 2.5. The point stops the trimming, so
// 100.00 becomes 100 and not 1. A small negative such as -0.001 ends as "-0" and is written 0.
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string colour(COLORREF c)
{
    // Seven characters and the terminator fill this exactly.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

std::string points(const std::vector<PointF> &pts)
{
    std::string s;
    for (const PointF &p : pts) {
        if (!s.empty())
            s += ' ';
        s += number(p.x) + "," + number(p.y);
    }
    return s;
}

std::string escapedUtf8(const std::wstring &text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), n, nullptr, nullptr);
    std::string out;
    // Going byte by byte is sound because in UTF-8 every byte of a multi-byte character is above
    // 127 and cannot match these.
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

SvgCanvas::SvgCanvas(int width, int height) : width_(width), height_(height) {}

void SvgCanvas::fillRect(double left, double top, double right, double bottom, COLORREF color)
{
    // SVG takes a width and height, not the right and bottom edges.
    body_ += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" + number(right - left) +
             "\" height=\"" + number(bottom - top) + "\" fill=\"" + colour(color) + "\"/>\n";
}

void SvgCanvas::fillPolygon(const std::vector<PointF> &pts, COLORREF color)
{
    body_ += "<polygon points=\"" + points(pts) + "\" fill=\"" + colour(color) + "\"/>\n";
}

void SvgCanvas::polyline(const std::vector<PointF> &pts, const Stroke &stroke, bool closed)
{
    // A polygon element joins the last point to the first by itself. The round joins correspond to
    // the corner discs of the raster outlines.
    body_ += std::string(closed ? "<polygon" : "<polyline") + " points=\"" + points(pts) +
             "\" fill=\"none\" stroke=\"" + colour(stroke.color) + "\" stroke-width=\"" + number(stroke.width) +
             "\" stroke-linejoin=\"round\"";
    if (!stroke.dashes.empty()) {
        std::string dashes;
        for (double d : stroke.dashes)
            dashes += (dashes.empty() ? "" : ",") + number(d);
        body_ += " stroke-dasharray=\"" + dashes + "\"";
    }
    body_ += "/>\n";
}

void SvgCanvas::text(const std::vector<GlyphRun> &runs, COLORREF color)
{
    if (runs.empty())
        return;
    // Weight and direction come from the first run and hold for the whole element, so the runs of
    // one call should share them. Size is repeated for each run, since scripts may be smaller.
    const GlyphRun &first = runs.front();
    body_ += "<text fill=\"" + colour(color) + "\" font-family=\"Tahoma, sans-serif\" font-size=\"" +
             number(first.size) + "\"";
    if (first.bold)
        body_ += " font-weight=\"bold\"";
    // Vertical text is laid out in a frame turned a quarter left about its first run.
    if (first.vertical)
        body_ += " transform=\"rotate(-90 " + number(first.x) + " " + number(first.y) + ")\"";
    body_ += ">";
    for (const GlyphRun &r : runs) {
        // The runs have page positions, but the rotation applies to the tspans too, so it is
        // undone here. With the first run at (20,100), a run at (20,60) gets x 60 and y 100: 40 up
        // the page is 40 along the text.
        const double x = r.vertical ? first.x - (r.y - first.y) : r.x;
        const double y = r.vertical ? first.y + (r.x - first.x) : r.y;
        body_ += "<tspan x=\"" + number(x) + "\" y=\"" + number(y) + "\" font-size=\"" + number(r.size) + "\">" +
                 escapedUtf8(r.text) + "</tspan>";
    }
    body_ += "</text>\n";
}

void SvgCanvas::beginClip(const RECT &box)
{
    // Clips do not nest: a new one replaces the one still open.
    endClip();
    // The counter never goes back, so each id is unique within the document.
    const std::string id = "clip" + std::to_string(++clips_);
    body_ += "<clipPath id=\"" + id + "\"><rect x=\"" + number(box.left) + "\" y=\"" + number(box.top) +
             "\" width=\"" + number(box.right - box.left) + "\" height=\"" + number(box.bottom - box.top) +
             "\"/></clipPath>\n<g clip-path=\"url(#" + id + ")\">\n";
    clipOpen_ = true;
}

void SvgCanvas::endClip()
{
    // Without an open group nothing is written, so extra calls do no harm.
    if (clipOpen_)
        body_ += "</g>\n";
    clipOpen_ = false;
}

std::string SvgCanvas::document() const
{
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(width_) + "\" height=\"" + std::to_string(height_) + "\" viewBox=\"0 0 " +
                      std::to_string(width_) + " " + std::to_string(height_) + "\">\n";
    doc += body_;
    // Closes the group in the copy only. body_ is unchanged, so drawing can go on inside the clip
    // afterwards.
    if (clipOpen_)
        doc += "</g>\n";
    return doc + "</svg>\n";
}

}  // namespace figure
