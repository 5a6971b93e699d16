/*
 * Measures and places the runs of a label with GDI fonts. layoutRuns first has measureRuns size
 * the whole label, turns the alignment into a starting offset from the anchor, then walks the runs
 * in order and moves on by the measured width of each. Both take a raised or lowered run's size
 * and shift from runSize and runRaise, so the extent and the placement agree. Fonts are made for
 * one measurement and deleted again, while the device context they are selected into is kept for
 * each thread.
 */
#include "text_layout.h"

#include <algorithm>
#include <cmath>

namespace figure {
namespace {

// Each level of raising or lowering multiplies the size by kScriptSize; kRaise and kLower are
// fractions of the size of the level that the shift starts from.
constexpr double kScriptSize = 0.7, kRaise = 0.38, kLower = 0.18;

// One for each thread that lays out text: the host's, and that of the figure windows.
HDC measureDc()
{
    // Made on a thread's first call and reused by its later ones, so a measurement costs a font
    // but no new device context.
    thread_local HDC dc = CreateCompatibleDC(nullptr);
    return dc;
}

struct Metrics {
    double width, ascent, descent;
};

// Gives the advance width of the text and the height of its font above and below the baseline. The
// heights belong to the font, not to the characters, so "a" and "X" in the same face and size give
// the same ascent.
Metrics measure(const std::wstring &text, double size, bool bold)
{
    HDC dc = measureDc();
    // The font is horizontal even for a vertical label: the width is then the length along the
    // text, and layoutRuns turns the direction itself.
    HFONT font = makeFont(text, size, bold, false);
    HGDIOBJ old = SelectObject(dc, font);
    // Zeroed, as tm is below, so that a call that fails leaves zeros and not stray values.
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The earlier font goes back in before the delete, because a GDI font must not be deleted
    // while it is selected into a device context.
    SelectObject(dc, old);
    DeleteObject(font);
    return {double(extent.cx), double(tm.tmAscent), double(tm.tmDescent)};
}

double runSize(const TextStyle &style, int level)
{
    // The sign of the level does not matter for the size: with a size of 20, levels 1 and -1 both
    // give 14, and level 2 gives 9.8.
    return style.size * std::pow(kScriptSize, std::abs(level));
}

// How far a run's baseline lies above the line's, in pixels.
double runRaise(const TextStyle &style, int level)
{
    double raise = 0;
    // Adds one shift for each level, scaled by the size of the level below it. With a size of 20,
    // level 2 gives 0.38 * 20 + 0.38 * 14 = 12.92 up, and level -1 gives -3.6, which is down.
    // Level 0 skips the loop and stays on the baseline.
    for (int l = 0; l < std::abs(level); ++l)
        raise += (level > 0 ? kRaise : -kLower) * runSize(style, l);
    return raise;
}

}  // namespace

const wchar_t *faceFor(const std::wstring &text)
{
    // Plain means below U+2000, or in the block of mathematical operators from U+2200 to U+22FF. A
    // single character outside these, such as U+4E2D or the dash U+2013, moves the whole run to
    // the other face. An empty run counts as plain.
    const bool plain = std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x2000 || (c >= 0x2200 && c < 0x2300); });
    return plain ? L"Tahoma" : L"WenQuanYi Micro Hei";
}

HFONT makeFont(const std::wstring &text, double size, bool bold, bool vertical)
{
    // GDI counts angles in tenths of a degree, anticlockwise, so 900 makes the text read upwards.
    const int angle = vertical ? 900 : 0;
    // The negative height asks for the height of the characters without the internal leading; a
    // positive one would be taken as the height of the whole cell. A size of 13.4 becomes -13.
    return CreateFontW(-int(std::lround(size)), 0, angle, angle, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       DEFAULT_PITCH, faceFor(text));
}

TextExtent measureRuns(const std::vector<TextRun> &runs, const TextStyle &style)
{
    TextExtent e;
    // The line is at least as high as an unshifted "X", so an empty list of runs still has an
    // ascent and a descent, with width 0.
    const Metrics base = measure(L"X", style.size, style.bold);
    e.ascent = base.ascent;
    e.descent = base.descent;
    for (const TextRun &r : runs) {
        const Metrics m = measure(r.text, runSize(style, r.level), style.bold);
        e.width += m.width;
        // A raised run pushes the top up by its shift. The descent below subtracts the same shift,
        // so a lowered run, whose shift is negative, reaches further down.
        e.ascent = std::max(e.ascent, m.ascent + runRaise(style, r.level));
        e.descent = std::max(e.descent, m.descent - runRaise(style, r.level));
    }
    return e;
}

std::vector<GlyphRun> layoutRuns(const std::vector<TextRun> &runs, PointF anchor, const TextStyle &style)
{
    const TextExtent e = measureRuns(runs, style);
    const Metrics base = measure(L"X", style.size, style.bold);
    // The offset of the first run from the anchor: for a label 60 wide it is 0, -30 or -60.
    double along = style.h == HAlign::Left ? 0 : style.h == HAlign::Center ? -e.width / 2 : -e.width;
    // How far the baseline lies above the anchor. Top and Bottom use the extent with its scripts,
    // so nothing passes the anchor; Middle uses only the plain line, so a superscript does not
    // push the label down. With a base ascent of 12 and a descent of 3, Middle gives -4.5, a
    // baseline 4.5 pixels below the anchor.
    const double up = style.v == VAlign::Top      ? -e.ascent
                      : style.v == VAlign::Middle ? -(base.ascent - base.descent) / 2
                      : style.v == VAlign::Bottom ? e.descent
                                                  : 0;
    // Along the text and up from its baseline, in picture coordinates.
    const PointF alongDir = style.vertical ? PointF{0, -1} : PointF{1, 0};
    // y grows downwards in the picture, so up is -y. Vertical text runs up the picture, and its
    // own up then points left.
    const PointF upDir = style.vertical ? PointF{-1, 0} : PointF{0, -1};
    std::vector<GlyphRun> out;
    for (const TextRun &r : runs) {
        // The alignment shift is shared by the whole label; the raise belongs to this run alone.
        const double size = runSize(style, r.level), u = up + runRaise(style, r.level);
        GlyphRun g;
        g.text = r.text;
        g.size = size;
        g.bold = style.bold;
        g.vertical = style.vertical;
        g.x = anchor.x + along * alongDir.x + u * upDir.x;
        g.y = anchor.y + along * alongDir.y + u * upDir.y;
        out.push_back(g);
        // The same measurement that measureRuns added up, so the runs end exactly at the width
        // that the alignment was worked out from.
        along += measure(r.text, size, style.bold).width;
    }
    return out;
}

}  // namespace figure
