// Line styles such as 'o-', 'r--', ':' or 'kx': colour, line
// pattern and marker, each optional and in any order.
#ifndef TARVEK_FIGURE_LINE_STYLE_H
#define TARVEK_FIGURE_LINE_STYLE_H

#include <windows.h>

#include <optional>
#include <string_view>

namespace figure {

enum class LinePattern { Solid, Dashed, Dotted, DashDot, None };

struct LineStyle {
    std::optional<COLORREF> color;  // unset: the axes' next colour
    LinePattern pattern = LinePattern::Solid;
    char marker = 0;                // one of "o+*.xsd^v<>", or 0 for none
};

// Nothing when the text is not a line style.
std::optional<LineStyle> parseLineStyle(std::string_view styleText);

// The colours that lines without one of their own take in turn.
COLORREF lineColor(size_t index);

}  // namespace figure

#endif
