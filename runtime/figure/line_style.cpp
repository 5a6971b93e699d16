/*
 * Reads a line style in one pass from the front, taking a pattern or a single letter at each turn
 * until nothing is left. A second pattern, colour or marker, or a character of no kind, rejects
 * the whole text. The colours for lines without their own come from a fixed list used in rotation.
 */
#include "line_style.h"

namespace figure {
namespace {

std::optional<COLORREF> colorLetter(char c)
{
    switch (c) {
    case 'r': return RGB(255, 0, 0);
    case 'g': return RGB(0, 160, 0);
    case 'b': return RGB(0, 0, 255);
    case 'c': return RGB(0, 190, 190);
    case 'm': return RGB(200, 0, 200);
    case 'y': return RGB(220, 200, 0);
    case 'k': return RGB(0, 0, 0);
    case 'w': return RGB(255, 255, 255);
    default: return std::nullopt;
    }
}

bool isMarker(char c)
{
    return std::string_view("o+*.xsd^v<>").find(c) != std::string_view::npos;
}

// Reads a pattern at the front of the text; its length, or 0 when none.
size_t patternAt(std::string_view s, LinePattern &out)
{
    // The two-character patterns must be tried before "-", or "--" would read as two solid
    // patterns and be rejected.
    if (s.starts_with("--")) {
        out = LinePattern::Dashed;
        return 2;
    }
    if (s.starts_with("-.")) {
        out = LinePattern::DashDot;
        return 2;
    }
    if (s.starts_with("-")) {
        out = LinePattern::Solid;
        return 1;
    }
    if (s.starts_with(":")) {
        out = LinePattern::Dotted;
        return 1;
    }
    return 0;
}

}  // namespace

// 'r--o' gives red, dashed and marker o. Empty text is a valid style: solid, with no colour or
// marker.
std::optional<LineStyle> parseLineStyle(std::string_view styleText)
{
    LineStyle style;
    bool havePattern = false, haveColor = false, haveMarker = false;
    while (!styleText.empty()) {
        LinePattern pattern{};
        // Patterns go before markers because '.' belongs to both: "-." is dash-dot, while ".-" is
        // a point marker with a solid line.
        if (size_t n = patternAt(styleText, pattern)) {
            if (havePattern)
                return std::nullopt;
            havePattern = true;
            style.pattern = pattern;
            styleText.remove_prefix(n);
            continue;
        }
        const char c = styleText.front();
        // No letter is both a colour and a marker, so a repeated colour such as 'rr' fails both
        // tests and ends in the rejection.
        if (auto color = colorLetter(c); color && !haveColor) {
            haveColor = true;
            style.color = color;
        } else if (isMarker(c) && !haveMarker) {
            haveMarker = true;
            style.marker = c;
        } else {
            return std::nullopt;
        }
        styleText.remove_prefix(1);
    }
    // A marker alone draws markers only, as users of such plots expect.
    if (haveMarker && !havePattern)
        style.pattern = LinePattern::None;
    return style;
}

COLORREF lineColor(size_t index)
{
    static const COLORREF order[] = {RGB(0, 114, 189),  RGB(217, 83, 25),  RGB(237, 177, 32),
                                     RGB(126, 47, 142), RGB(119, 172, 48), RGB(77, 190, 238),
                                     RGB(162, 20, 47)};
    // Index 7 wraps round to the first of the seven colours.
    return order[index % (sizeof order / sizeof order[0])];
}

}  // namespace figure
