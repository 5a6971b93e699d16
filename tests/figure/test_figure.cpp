// Figures drawn off screen and saved as PNG: lines, markers, gaps and
// grid land where the data says, ticks fall on nice numbers, and line
// styles read as users write them.
#include <gtest/gtest.h>

#include <cmath>

#include "png_probe.h"
#include "runtime/figure/figure_render.h"
#include "runtime/figure/line_style.h"
#include "runtime/figure/nice_ticks.h"
#include "runtime/figure/png_writer.h"

namespace {

using namespace figure;
using engtest::closeColor;
using engtest::Picture;

constexpr uint32_t kWhite = 0xFFFFFF;

// A COLORREF keeps red in its lowest byte, while Picture keeps it in the highest of the three:
// pure red is 0x0000FF there and 0xFF0000 here.
uint32_t pixelColor(COLORREF c)
{
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// The style text has to be a valid one, because drawAndReload uses the parsed result without
// checking it.
struct Series {
    std::vector<double> x, y;
    const char *styleText;
};

// Draws the series, saves the PNG, reads it back.
Picture drawAndReload(const std::vector<Series> &series, bool grid, PlotLayout &layout)
{
    Figure f(1);
    f.axes().grid = grid;
    for (const auto &s : series)
        addLine(f.axes(), s.x, s.y, *parseLineStyle(s.styleText));
    // Computed from the same axes and size as the drawing, so the caller can turn data points into
    // pixels of the returned picture.
    layout = layoutAxes(f.axes(), f.width, f.height);
    auto dib = renderFigure(f);
    EXPECT_TRUE(dib);
    // The file goes when this function returns, so the picture must be read back before that.
    engtest::TempFile file(L"figure");
    std::string error;
    EXPECT_TRUE(writePng(*dib, file.path(), error)) << error;
    Picture picture;
    EXPECT_TRUE(engtest::readPng(file.path(), picture));
    return picture;
}

// Ink means close to the colour of the first series; Paper means exactly white, so even a faint
// trace of a line fails.
enum class Want { Ink, Paper };

struct Probe {
    double x, y;
    Want want;
    // A circle is hollow: its centre is paper, and its ring is met a few pixels to the side, hence
    // the offset of 4 in the cases below.
    int dx = 0;  // pixel offset from the data point
};

struct DrawCase {
    const char *name;
    std::vector<Series> series;
    bool grid;
    std::vector<Probe> probes;
};

TEST(FigureDrawing, InkLandsWhereTheDataSays)
{
    const std::vector<double> t = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The probe (2.5, 6.5) lies halfway between the points (2, 4) and (3, 9), so it is paper with
    // markers only and ink once they are joined. With a NaN at 3, both segments that touch it are
    // missing, while those from 1 to 2 and from 4 to 5 remain.
    const DrawCase cases[] = {
        {"solid diagonal", {{t, t, "r-"}}, false,
         {{1, 1, Want::Ink}, {5, 5, Want::Ink}, {9.5, 9.5, Want::Ink}, {8, 2, Want::Paper}, {2, 8, Want::Paper}}},
        {"markers only", {{{1, 2, 3}, {1, 4, 9}, "ro"}}, false,
         {{2, 4, Want::Ink, 4}, {2, 4, Want::Paper}, {2.5, 6.5, Want::Paper}}},
        {"circles joined", {{{1, 2, 3}, {1, 4, 9}, "ro-"}}, false,
         {{2, 4, Want::Ink, 4}, {2.5, 6.5, Want::Ink}}},
        {"NaN leaves a gap", {{{1, 2, 3, 4, 5}, {1, 2, NAN, 4, 5}, "b"}}, false,
         {{1.5, 1.5, Want::Ink}, {3, 3, Want::Paper}, {4.5, 4.5, Want::Ink}}},
        {"far-off value is cut at the box", {{{0, 1}, {0, 1e300}, "k"}}, false, {{0, 0, Want::Ink}}},
    };
    for (const auto &c : cases) {
        PlotLayout layout;
        const Picture p = drawAndReload(c.series, c.grid, layout);
        // The size is asserted before any probe, since Picture::at would read outside a smaller
        // picture.
        ASSERT_EQ(p.width, 560) << c.name;
        ASSERT_EQ(p.height, 420) << c.name;
        // The first series of a case must name a colour, as the optional is read without a check.
        const uint32_t ink = pixelColor(*parseLineStyle(c.series[0].styleText)->color);
        for (const auto &probe : c.probes) {
            POINT at = layout.toPixel(probe.x, probe.y);
            at.x += probe.dx;
            const uint32_t seen = p.at(at.x, at.y);
            if (probe.want == Want::Ink)
                EXPECT_TRUE(closeColor(seen, ink)) << c.name << " at (" << probe.x << "," << probe.y
                                                   << ") saw " << std::hex << seen;
            else
                EXPECT_EQ(seen, kWhite) << c.name << " at (" << probe.x << "," << probe.y << ")";
        }
    }
}

// Counts line-coloured and white pixels along the diagonal's path.
void countAlongDiagonal(const Picture &p, const PlotLayout &layout, uint32_t ink, int &inked, int &blank)
{
    inked = blank = 0;
    // Ten units spread over at most 560 pixels make a step of 0.01 about half a pixel, so no gap
    // is stepped over. Running from 1 to 9 stays clear of the box's edges.
    for (double t = 1; t <= 9; t += 0.01) {
        const POINT at = layout.toPixel(t, t);
        const uint32_t seen = p.at(at.x, at.y);
        // Pixels on a softened dash end are neither close to the ink nor white, and count as
        // neither.
        inked += closeColor(seen, ink);
        blank += seen == kWhite;
    }
}

TEST(FigureDrawing, DashedAndDottedLinesLeaveGapsSolidOnesDoNot)
{
    // Two points give one long segment, so the gaps counted come from the pattern and not from
    // joints between points.
    const std::vector<double> t = {0, 10};
    for (const char *styleText : {"r-", "r--", "r:", "r-."}) {
        PlotLayout layout;
        const Picture p = drawAndReload({{t, t, styleText}}, false, layout);
        int inked = 0, blank = 0;
        countAlongDiagonal(p, layout, 0xFF0000, inked, blank);
        EXPECT_GT(inked, 100) << styleText;
        // A single white pixel on the path fails the solid line, while the patterned ones need
        // more than 50 white samples as well as the ink.
        if (std::string(styleText) == "r-")
            EXPECT_EQ(blank, 0) << styleText;
        else
            EXPECT_GT(blank, 50) << styleText;
    }
}

TEST(FigureDrawing, GridLinesAppearOnlyWhenAsked)
{
    for (bool grid : {false, true}) {
        PlotLayout layout;
        const Picture p = drawAndReload({{{0, 10}, {0, 0.1}, "k"}}, grid, layout);
        // The samples go up a vertical grid line at the second tick. The data line must stay out
        // of their way: for a tick at 2 it has reached 0.02, a fifth of the height when the axis
        // ends at 0.1, and sampling starts at three tenths.
        const double tick = layout.x.ticks[1];
        int marked = 0;
        for (double y = 0.3; y < 0.9; y += 0.01) {
            const POINT at = layout.toPixel(tick, y * layout.y.high);
            // Anything but white counts, so the test does not depend on the grid's colour.
            marked += p.at(at.x, at.y) != kWhite;
        }
        if (grid)
            EXPECT_GT(marked, 5);
        else
            EXPECT_EQ(marked, 0);
    }
}

TEST(FigureDrawing, AnUnwritableFileIsReportedNotCrashed)
{
    // A figure with nothing plotted still renders, so the failure below comes from the path alone.
    Figure f(1);
    auto dib = renderFigure(f);
    ASSERT_TRUE(dib);
    std::string error;
    EXPECT_FALSE(writePng(*dib, L"Z:\\no\\such\\folder\\x.png", error));
    EXPECT_FALSE(error.empty());
}

TEST(NiceTicks, CoverTheDataWithRoundSteps)
{
    // From 0 to 9, a step of 1 would need ten ticks, over the limit of 7, so the step is 2 and the
    // axis ends at 10. From -3.2 to 47.1, seven ticks allow steps of 10 from -10 to 50, but a
    // limit of six forces steps of 20 from -20 to 60. A single value is widened to both sides, and
    // NaN limits give 0 to 1.
    struct Case {
        double low, high;
        int maxTicks;
        double wantLow, wantHigh, wantStep;
    } cases[] = {
        {0, 9, 7, 0, 10, 2},
        {0, 1, 6, 0, 1, 0.2},
        {-3.2, 47.1, 7, -10, 50, 10},
        {-3.2, 47.1, 6, -20, 60, 20},
        {0.001, 0.0042, 5, 0.001, 0.005, 0.001},
        {-441, 0, 7, -500, 0, 100},
        {5, 5, 5, 4.5, 5.5, 0.5},
        {0, 0, 5, -1, 1, 0.5},
        {NAN, NAN, 5, 0, 1, 0.5},
        {1e-280, 3e-280, 5, 1e-280, 3e-280, 5e-281},
    };
    for (const auto &c : cases) {
        const AxisScale s = niceScale(c.low, c.high, c.maxTicks);
        // Relative to the step, because a fixed tolerance would let any result pass for the limits
        // near 1e-280.
        const double tolerance = c.wantStep * 1e-9;
        EXPECT_NEAR(s.low, c.wantLow, tolerance) << c.low << ".." << c.high;
        EXPECT_NEAR(s.high, c.wantHigh, tolerance) << c.low << ".." << c.high;
        ASSERT_GE(s.ticks.size(), 2u);
        EXPECT_LE(s.ticks.size(), size_t(c.maxTicks));
        EXPECT_NEAR(s.ticks[1] - s.ticks[0], c.wantStep, tolerance) << c.low << ".." << c.high;
        EXPECT_NEAR(s.ticks.back(), s.high, tolerance);
    }
    // Limits at the ends of what a double can hold: the first span overflows, the second lies
    // among the smallest subnormals, and at 1e300 adding a half changes nothing. Only finite,
    // ordered limits and a sensible number of ticks are asked for.
    for (auto [low, high] : {std::pair{-1.7e308, 1.7e308}, {5e-324, 1e-323}, {1e300, 1e300}, {-0.0, 0.0}}) {
        const AxisScale s = niceScale(low, high, 6);
        EXPECT_TRUE(std::isfinite(s.low) && std::isfinite(s.high) && s.low < s.high) << low << ".." << high;
        EXPECT_GE(s.ticks.size(), 2u);
        EXPECT_LE(s.ticks.size(), 6u);
    }
    const TickFormat tenths = chooseTickFormat(niceScale(0, 1, 6));
    // The sum is slightly more than 0.3 in binary, and the tiny negative value stands for a zero
    // tick with rounding error; neither the stray digits nor a minus sign may show.
    EXPECT_EQ(tickLabel(0.1 + 0.2, tenths), "0.3");
    EXPECT_EQ(tickLabel(-2.7e-17, tenths), "0");
}

TEST(NiceTicks, OneFormatPerAxisAndASharedPowerOfTen)
{
    // A label times ten to the exponent gives the tick: 0.2 with exponent 6 is 200000, and 1 with
    // exponent -3 is 0.001. The narrow window has steps of 2e-8, so its labels need eight decimals
    // to differ. The decades begin at 1, the power of ten below 2.
    struct Case {
        const char *name;
        AxisScale scale;
        std::vector<std::string> labels;  // of the first ticks
        int exponent;
    } cases[] = {
        {"whole numbers", niceScale(0, 2 * 3.14159265, 11), {"0", "1", "2"}, 0},
        {"tenths beside zero", niceScale(-1, 1, 5), {"-1.0", "-0.5", "0"}, 0},
        {"millions", niceScale(0, 1e6, 6), {"0", "0.2", "0.4"}, 6},
        {"thousandths", niceScale(0.001, 0.0042, 5), {"1", "2", "3"}, -3},
        {"a narrow window", scaleWithin(1, 1 + 1e-7, 6), {"1.00000000"}, 0},
        {"decades", logScale(2, 300), {"10^{0}", "10^{1}", "10^{2}"}, 0},
    };
    for (const auto &c : cases) {
        const TickFormat f = chooseTickFormat(c.scale);
        EXPECT_EQ(f.exponent, c.exponent) << c.name;
        ASSERT_GE(c.scale.ticks.size(), c.labels.size()) << c.name;
        for (size_t k = 0; k < c.labels.size(); ++k)
            EXPECT_EQ(tickLabel(c.scale.ticks[k], f), c.labels[k]) << c.name << " tick " << k;
    }
}

TEST(LineStyle, ReadsColourPatternAndMarkerInAnyOrder)
{
    // A marker alone means no line, while an empty text means a solid one. Two dashes are one
    // dashed pattern and not two solid ones, but a second pattern, colour or marker makes the text
    // invalid.
    struct Case {
        const char *styleText;
        bool valid;
        LinePattern pattern;
        char marker;
        bool hasColor;
    } cases[] = {
        {"o-", true, LinePattern::Solid, 'o', false},
        {"-o", true, LinePattern::Solid, 'o', false},
        {"r--", true, LinePattern::Dashed, 0, true},
        {":", true, LinePattern::Dotted, 0, false},
        {"-.k", true, LinePattern::DashDot, 0, true},
        {"kx", true, LinePattern::None, 'x', true},
        {"", true, LinePattern::Solid, 0, false},
        {"q", false, {}, 0, false},
        {"--:", false, {}, 0, false},
        {"rr", false, {}, 0, false},
        {"ox", false, {}, 0, false},
    };
    for (const auto &c : cases) {
        const auto style = parseLineStyle(c.styleText);
        ASSERT_EQ(style.has_value(), c.valid) << c.styleText;
        // The invalid rows end here, as they have no style to look into; their other columns are
        // only fillers.
        if (!style)
            continue;
        EXPECT_EQ(style->pattern, c.pattern) << c.styleText;
        EXPECT_EQ(style->marker, c.marker) << c.styleText;
        EXPECT_EQ(style->color.has_value(), c.hasColor) << c.styleText;
    }
}

}  // namespace
