// Placing a label's runs: sizes and baseline shifts for raised and
// lowered text, alignment on an anchor point, measured with the same
// fonts the pictures are drawn with, so raster and vector output agree.
#ifndef TARVEK_FIGURE_TEXT_LAYOUT_H
#define TARVEK_FIGURE_TEXT_LAYOUT_H

#include <windows.h>

#include "canvas.h"
#include "label_text.h"

namespace figure {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom, Baseline };

struct TextStyle {
    double size = 13;  // pixels
    bool bold = false, vertical = false;
    HAlign h = HAlign::Left;
    VAlign v = VAlign::Baseline;
};

struct TextExtent {
    double width = 0, ascent = 0, descent = 0;
};

// The font face a run is drawn in: one with CJK glyphs when the run
// holds any character beyond the plain face's.
const wchar_t *faceFor(const std::wstring &text);
// The caller deletes the font.
HFONT makeFont(const std::wstring &text, double size, bool bold, bool vertical);

TextExtent measureRuns(const std::vector<TextRun> &runs, const TextStyle &style);
std::vector<GlyphRun> layoutRuns(const std::vector<TextRun> &runs, PointF anchor, const TextStyle &style);

}  // namespace figure

#endif
