/*
 * Draws a figure onto a canvas, either a bitmap or an SVG document. For each subplot,
 * layoutSubplot works out the plot box and the two axis scales, and FigurePainter draws through
 * that layout, whose toPoint turns data values into pixel positions. Limits come from the settings
 * or else from the data. Sizes in pixels are multiplied by one scale factor, so a picture at a
 * higher resolution keeps its proportions. Later shapes cover earlier ones, so the order of the
 * drawing calls matters.
 */
#include "figure_render.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "label_text.h"
#include "raster_canvas.h"
#include "stroke_outline.h"
#include "svg_canvas.h"
#include "text_layout.h"

namespace figure {
namespace {

// Sizes at scale 1 (100 pixels per inch): margins of axes that fill the
// figure, tick length, fonts, and the pixels per point of line widths
// and marker sizes.
constexpr double kMarginLeft = 75, kMarginRight = 30, kMarginTop = 45, kMarginBottom = 55;
constexpr double kTickLength = 5;
constexpr double kLabelFont = 13, kTitleFont = 15;
// A line of 1.5 points is 2 pixels wide at scale 1.
constexpr double kPixelsPerPoint = 4.0 / 3;
// Room per tick label along each axis, for the tick count.
constexpr double kTickSpacingX = 45, kTickSpacingY = 32;
constexpr COLORREF kBackground = RGB(240, 240, 240), kAxesColor = RGB(38, 38, 38),
                   kGridColor = RGB(210, 210, 210), kPaper = RGB(255, 255, 255);
// Points beyond this are cut before drawing, so that far-off data cannot
// overflow the rasteriser's coordinates.
constexpr double kPixelLimit = 1e6;

// The caller keeps k below the length of both vectors, which may differ; loops here stop at the
// shorter one.
bool finitePoint(const Line &l, size_t k)
{
    return std::isfinite(l.x[k]) && std::isfinite(l.y[k]);
}

// The smallest gap between distinct finite positions: 1, 2, 2, 4 gives 1. Duplicates are passed
// over, as a gap of zero would make the bars vanish. With fewer than two distinct values the
// spacing is 1.
double barSpacing(const std::vector<double> &x)
{
    std::vector<double> sorted;
    for (double v : x)
        if (std::isfinite(v))
            sorted.push_back(v);
    std::sort(sorted.begin(), sorted.end());
    double spacing = INFINITY;
    for (size_t k = 1; k < sorted.size(); ++k)
        if (sorted[k] > sorted[k - 1])
            spacing = std::min(spacing, sorted[k] - sorted[k - 1]);
    return std::isfinite(spacing) ? spacing : 1;
}

// The span of the data along one axis; a log axis sees only positive values.
void dataRange(const Axes &axes, bool wantX, double &low, double &high)
{
    // With no usable data the range stays inverted, low above high; axisScale tests for that
    // before it takes the range as it is.
    low = INFINITY;
    high = -INFINITY;
    const bool log = wantX ? axes.x.log : axes.y.log;
    auto take = [&](double v) {
        // On a log axis this also drops the zero that bars and areas add below.
        if (std::isfinite(v) && (!log || v > 0)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    };
    for (const Line &l : axes.lines) {
        // Bars reach past their positions: at x = 1, 2, 3 with width 0.8 the half width is 0.4,
        // and the range runs from 0.6 to 3.4.
        const double halfBar = l.kind == SeriesKind::Bar ? l.barWidth * barSpacing(l.x) / 2 : 0;
        for (size_t k = 0; k < std::min(l.x.size(), l.y.size()); ++k)
            if (finitePoint(l, k)) {
                if (wantX) {
                    take(l.x[k] - halfBar);
                    take(l.x[k] + halfBar);
                } else {
                    take(l.y[k]);
                }
            }
        // Bars and areas stand on zero.
        if ((l.kind == SeriesKind::Bar || l.kind == SeriesKind::Area) && !wantX && !l.y.empty())
            take(0);
    }
}

AxisScale axisScale(const Axes &axes, bool isX, int pixels, double scale)
{
    const AxisSettings &set = isX ? axes.x : axes.y;
    // The tick count follows the room: a box 455 pixels wide has room for 10 along x at scale 1.
    // Dividing by the scale keeps the count the same at other resolutions.
    const int maxTicks = std::clamp(int(pixels / ((isX ? kTickSpacingX : kTickSpacingY) * scale)), 2, 11);
    double low, high;
    dataRange(axes, isX, low, high);
    AxisScale s;
    // Set limits come first, then the data. Tight axes end exactly at the data, but only if there
    // is a real span; one single value or no data at all goes to logScale or niceScale instead.
    if (set.limits)
        s = set.log ? logScaleWithin(set.limits->first, set.limits->second)
                    : scaleWithin(set.limits->first, set.limits->second, maxTicks);
    else if (set.log)
        s = axes.tight && low < high ? logScaleWithin(low, high) : logScale(low, high);
    else
        s = axes.tight && low < high ? scaleWithin(low, high, maxTicks) : niceScale(low, high, maxTicks);
    // Ticks set by the user replace the computed ones. Those outside the limits are dropped, with
    // a billionth of the span as tolerance so that a tick meant to lie on an end survives
    // rounding.
    if (set.ticks) {
        s.ticks.clear();
        for (double t : *set.ticks)
            if (t >= s.low - 1e-9 * (s.high - s.low) && t <= s.high + 1e-9 * (s.high - s.low))
                s.ticks.push_back(t);
    }
    return s;
}

// Widens one axis so that a unit of x and of y take the same pixels.
void equalise(PlotLayout &p, int maxTicksX, int maxTicksY)
{
    // A unit has no fixed length on a log axis, so there is nothing to equalise.
    if (p.x.log || p.y.log)
        return;
    const double w = p.box.right - p.box.left, h = p.box.bottom - p.box.top;
    const double ux = (p.x.high - p.x.low) / w, uy = (p.y.high - p.y.low) / h;
    // The axis with fewer units per pixel is the one widened, about its middle, so no data is cut
    // off. In a box of 400x200 with both axes from 0 to 10, y has 0.05 units per pixel and x
    // 0.025; x grows to 20 units, from -5 to 15.
    AxisScale &grow = ux < uy ? p.x : p.y;
    const double units = std::max(ux, uy) * (ux < uy ? w : h);
    const double middle = (grow.low + grow.high) / 2;
    grow = scaleWithin(middle - units / 2, middle + units / 2, &grow == &p.x ? maxTicksX : maxTicksY);
}

// Maps the low end to 0 and the high end to 1; values outside the limits fall outside that range.
// On a log axis from 1 to 100, the value 10 gives 0.5. Values with no logarithm are sent far below
// the low end, where the clip hides them.
double axisFraction(const AxisScale &s, double v)
{
    if (s.log)
        return v > 0 ? (std::log10(v) - std::log10(s.low)) / (std::log10(s.high) - std::log10(s.low)) : -kPixelLimit;
    return (v - s.low) / (s.high - s.low);
}

PlotLayout layoutInCell(const Axes &axes, double left, double top, double right, double bottom, double scale,
                        double marginsX, double marginsY)
{
    PlotLayout p;
    const double mx = marginsX * scale, my = marginsY * scale;
    const int l = int(std::lround(left + kMarginLeft * mx)), t = int(std::lround(top + kMarginTop * my));
    // Even in a tiny cell the box keeps two pixels each way, since equalise divides by its width
    // and height.
    p.box = {l, t, std::max(int(std::lround(right - kMarginRight * mx)), l + 2),
             std::max(int(std::lround(bottom - kMarginBottom * my)), t + 2)};
    const int w = p.box.right - p.box.left, h = p.box.bottom - p.box.top;
    p.x = axisScale(axes, true, w, scale);
    p.y = axisScale(axes, false, h, scale);
    // Limits set on either axis take precedence over equal units.
    if (axes.equal && !axes.x.limits && !axes.y.limits)
        equalise(p, std::clamp(int(w / (kTickSpacingX * scale)), 2, 11), std::clamp(int(h / (kTickSpacingY * scale)), 2, 11));
    return p;
}

// Drawing one figure onto one canvas at one scale.
class FigurePainter {
public:
    // The painter keeps a reference, so the canvas must outlive it.
    FigurePainter(Canvas &canvas, double scale) : c_(canvas), s_(scale) {}

    // The order is paper, grid, data, texts, ticks and frame, title, legend, each over the one
    // before. Hidden axes still get their data, texts, title and legend.
    void axes(const Axes &a, const PlotLayout &p)
    {
        if (a.visible)
            c_.fillRect(p.box.left, p.box.top, p.box.right, p.box.bottom, kPaper);
        if (a.grid && a.visible)
            grid(p);
        // Only the series are clipped to the box; placed texts come after endClip and may run past
        // its edge.
        c_.beginClip(p.box);
        for (const Line &l : a.lines)
            series(p, l);
        c_.endClip();
        for (const PlacedText &t : a.texts)
            label(t.label, p.toPoint(t.x, t.y), {kLabelFont * s_, false, false, HAlign::Left, VAlign::Middle}, t.color);
        if (a.visible) {
            ticks(p);
            labels(a, p);
        }
        title(a, p);
        if (a.legend.visible)
            legend(a, p);
    }

private:
    // Converts points to pixels at the current scale: 1.5 points at scale 3 are 6 pixels.
    double px(double points) const { return points * kPixelsPerPoint * s_; }

    Stroke thin(COLORREF color, std::vector<double> dashes = {}) const { return {color, 1 * s_, std::move(dashes)}; }

    void segment(double x0, double y0, double x1, double y1, const Stroke &stroke)
    {
        c_.polyline({{x0, y0}, {x1, y1}}, stroke, false);
    }

    void label(const Label &l, PointF at, const TextStyle &style, COLORREF color = RGB(0, 0, 0))
    {
        // The host's bytes are decoded before parsing, so the parser works on characters and not
        // on bytes of a code page.
        const auto runs = parseLabel(decodeHostText(l.text), l.tex);
        if (!runs.empty())
            c_.text(layoutRuns(runs, at, style), color);
    }

    void grid(const PlotLayout &p)
    {
        const Stroke dotted = thin(kGridColor, {1 * s_, 2 * s_});
        for (double t : p.x.ticks) {
            // Puts the line on the middle of a pixel column, 120.7 becoming 120.5, so that a line
            // one pixel wide does not spread over two. The 1 passed for y is a filler that is
            // valid on a log axis too; only x is used.
            const double x = std::floor(p.toPoint(t, 1).x) + 0.5;
            segment(x, p.box.top, x, p.box.bottom, dotted);
        }
        for (double t : p.y.ticks) {
            const double y = std::floor(p.toPoint(1, t).y) + 0.5;
            segment(p.box.left, y, p.box.right, y, dotted);
        }
    }

    void ticks(const PlotLayout &p)
    {
        const Stroke pen = thin(kAxesColor);
        const double len = kTickLength * s_;
        // One format serves a whole axis, so its labels share the same exponent, which is written
        // once at the end of the axis below.
        const TickFormat fx = chooseTickFormat(p.x), fy = chooseTickFormat(p.y);
        const TextStyle below{kLabelFont * s_, false, false, HAlign::Center, VAlign::Top};
        const TextStyle left{kLabelFont * s_, false, false, HAlign::Right, VAlign::Middle};
        for (double t : p.x.ticks) {
            const double x = std::floor(p.toPoint(t, 1).x) + 0.5;
            segment(x, p.box.bottom, x, p.box.bottom - len, pen);
            segment(x, p.box.top, x, p.box.top + len, pen);
            label({tickLabel(t, fx)}, {x, p.box.bottom + 4 * s_}, below, kAxesColor);
        }
        for (double t : p.y.ticks) {
            const double y = std::floor(p.toPoint(1, t).y) + 0.5;
            segment(p.box.left, y, p.box.left + len, y, pen);
            segment(p.box.right, y, p.box.right - len, y, pen);
            label({tickLabel(t, fy)}, {p.box.left - 6 * s_, y}, left, kAxesColor);
        }
        // The factor for x goes under the right end, one line of text lower than the tick labels;
        // the one for y sits above the top left corner.
        if (fx.exponent)
            label({"\\times10^{" + std::to_string(fx.exponent) + "}"}, {double(p.box.right), p.box.bottom + 4 * s_ + kLabelFont * 1.3 * s_},
                  {kLabelFont * s_, false, false, HAlign::Right, VAlign::Top}, kAxesColor);
        if (fy.exponent)
            label({"\\times10^{" + std::to_string(fy.exponent) + "}"}, {double(p.box.left), p.box.top - 3 * s_},
                  {kLabelFont * s_, false, false, HAlign::Left, VAlign::Bottom}, kAxesColor);
        // The frame is drawn half a pixel inside the box, so its line covers the outermost pixels,
        // and it comes after the ticks and the data so that both end beneath it.
        c_.polyline({{p.box.left + 0.5 * s_, p.box.top + 0.5 * s_},
                     {p.box.right - 0.5 * s_, p.box.top + 0.5 * s_},
                     {p.box.right - 0.5 * s_, p.box.bottom - 0.5 * s_},
                     {p.box.left + 0.5 * s_, p.box.bottom - 0.5 * s_}},
                    pen, true);
    }

    void labels(const Axes &a, const PlotLayout &p)
    {
        const double cx = (p.box.left + p.box.right) / 2.0, cy = (p.box.top + p.box.bottom) / 2.0;
        label(a.xlabel, {cx, p.box.bottom + (kLabelFont + 12) * s_}, {kLabelFont * s_, false, false, HAlign::Center, VAlign::Top});
        // Beside the widest y tick label.
        double widest = 0;
        // Uses the same format as ticks, so that the measured labels are the ones drawn.
        const TickFormat fy = chooseTickFormat(p.y);
        for (double t : p.y.ticks)
            widest = std::max(widest, measureRuns(parseLabel(decodeHostText(tickLabel(t, fy)), true), {kLabelFont * s_}).width);
        // The label stands at least 67 pixels left of the box, further if the tick labels are
        // wide, but not past 2 pixels from the picture's left edge. With the box at 75 and labels
        // 70 wide, 75 - 6 - 70 - 6 is -7, and the label is placed at 2.
        const double x = std::min(p.box.left - 6 * s_ - widest - 6 * s_, p.box.left - 67 * s_);
        label(a.ylabel, {std::max(x, 2 * s_), cy}, {kLabelFont * s_, false, true, HAlign::Center, VAlign::Top});
    }

    void title(const Axes &a, const PlotLayout &p)
    {
        label(a.title, {(p.box.left + p.box.right) / 2.0, p.box.top - 8 * s_},
              {kTitleFont * s_, true, false, HAlign::Center, VAlign::Bottom});
    }

    std::vector<double> dashes(LinePattern pattern, double width) const
    {
        // Dashes grow with the line, so that thick lines keep visible gaps: 2 pixels wide gives
        // dashes of 8 and gaps of 5. Thinner lines than one pixel are treated as one. An empty
        // list means a solid line.
        const double u = std::max(width, 1.0 * s_);
        switch (pattern) {
        case LinePattern::Dashed: return {4 * u, 2.5 * u};
        case LinePattern::Dotted: return {1 * u, 1.5 * u};
        case LinePattern::DashDot: return {4 * u, 1.5 * u, 1 * u, 1.5 * u};
        default: return {};
        }
    }

    static PointF clamped(PointF q)
    {
        return {std::clamp(q.x, -kPixelLimit, kPixelLimit), std::clamp(q.y, -kPixelLimit, kPixelLimit)};
    }

    // The points the line passes through, a run for each stretch between gaps.
    static std::vector<std::vector<PointF>> runs(const PlotLayout &p, const Line &l)
    {
        const size_t n = std::min(l.x.size(), l.y.size());
        std::vector<std::vector<PointF>> out;
        std::vector<PointF> run;
        // The loop goes one step past the last point; that step is never usable and so closes the
        // final run.
        for (size_t k = 0; k <= n; ++k) {
            // A NaN, an infinity or, on a log axis, a value of zero or less breaks the curve here
            // instead of being bridged.
            const bool usable = k < n && finitePoint(l, k) && (!p.x.log || l.x[k] > 0) && (!p.y.log || l.y[k] > 0);
            if (usable) {
                const PointF q = clamped(p.toPoint(l.x[k], l.y[k]));
                // A step goes across at the old height and then up or down: (0,1) and (1,3) become
                // (0,1), (1,1), (1,3).
                if (l.kind == SeriesKind::Stairs && !run.empty())
                    run.push_back({q.x, run.back().y});
                run.push_back(q);
                continue;
            }
            if (!run.empty())
                out.push_back(std::move(run));
            // The run may just have been moved from; clear puts it back into a known empty state.
            run.clear();
        }
        return out;
    }

    void series(const PlotLayout &p, const Line &l)
    {
        // Bars take neither line nor markers. An area is filled first and then goes on to get its
        // outline and markers on top.
        if (l.kind == SeriesKind::Bar) {
            bars(p, l);
            return;
        }
        if (l.kind == SeriesKind::Area)
            areas(p, l);
        const double width = px(l.lineWidth);
        if (l.style.pattern != LinePattern::None) {
            const Stroke stroke{l.color, width, dashes(l.style.pattern, width)};
            // A point alone between two gaps makes no line; it shows only if the series has a
            // marker.
            for (const auto &run : runs(p, l))
                if (run.size() > 1)
                    c_.polyline(run, stroke, false);
        }
        // Markers go by the data points and not by the runs, so the added corners of stairs get
        // none. Points without a logarithm land at the pixel limit, outside the clip.
        if (l.style.marker)
            for (size_t k = 0; k < std::min(l.x.size(), l.y.size()); ++k)
                if (finitePoint(l, k))
                    marker(l, clamped(p.toPoint(l.x[k], l.y[k])));
    }

    void bars(const PlotLayout &p, const Line &l)
    {
        const double half = l.barWidth * barSpacing(l.x) / 2;
        // Zero has no place on a log axis, so bars stand on its low end there.
        const double base = p.y.log ? p.y.low : 0;
        for (size_t k = 0; k < std::min(l.x.size(), l.y.size()); ++k) {
            if (!finitePoint(l, k))
                continue;
            const PointF a = clamped(p.toPoint(l.x[k] - half, base)), b = clamped(p.toPoint(l.x[k] + half, l.y[k]));
            // A negative value puts the value's corner below the base, so the corners are sorted
            // before filling.
            const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
            const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
            c_.fillRect(left, top, right, bottom, l.color);
            c_.polyline({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, {kAxesColor, 0.5 * s_, {}}, true);
        }
    }

    // The region between each stretch of the curve and zero, filled.
    void areas(const PlotLayout &p, const Line &l)
    {
        // Only the height is used; the 1 for x is a filler.
        const double base = clamped(p.toPoint(1, p.y.log ? p.y.low : 0)).y;
        // Each run is copied, because two corners are added to it to close the shape.
        for (auto run : runs(p, l)) {
            if (run.size() < 2)
                continue;
            const double first = run.front().x, last = run.back().x;
            // The last x comes before the first, so the base is walked backwards and the outline
            // does not cross itself.
            run.push_back({last, base});
            run.push_back({first, base});
            c_.fillPolygon(run, l.color);
        }
    }

    void marker(const Line &l, PointF at)
    {
        // The marker size is its full width: 6 points are 8 pixels at scale 1, a radius of 4.
        const double r = px(l.markerSize) / 2;
        // The edge is half as wide as the line but at least one pixel, so markers on thin lines
        // stay visible.
        const Stroke edge{l.color, std::max(1.0 * s_, px(l.lineWidth) / 2), {}};
        std::vector<PointF> shape;
        switch (l.style.marker) {
        case 'o': shape = circleContour(at, r); break;
        // A dot is filled in the line's colour and returns at once, so it has no edge and ignores
        // markerFace.
        case '.': c_.fillPolygon(circleContour(at, std::max(1.5 * s_, r / 3)), l.color); return;
        case 's': shape = {{at.x - r, at.y - r}, {at.x + r, at.y - r}, {at.x + r, at.y + r}, {at.x - r, at.y + r}}; break;
        case 'd': shape = {{at.x, at.y - r}, {at.x + r, at.y}, {at.x, at.y + r}, {at.x - r, at.y}}; break;
        case '^': shape = {{at.x, at.y - r}, {at.x + r, at.y + r}, {at.x - r, at.y + r}}; break;
        case 'v': shape = {{at.x, at.y + r}, {at.x + r, at.y - r}, {at.x - r, at.y - r}}; break;
        case '<': shape = {{at.x - r, at.y}, {at.x + r, at.y - r}, {at.x + r, at.y + r}}; break;
        case '>': shape = {{at.x + r, at.y}, {at.x - r, at.y - r}, {at.x - r, at.y + r}}; break;
        case '*':
        case '+':
        case 'x': {
            // A star is both the plus and the cross.
            const bool plus = l.style.marker != 'x', cross = l.style.marker != '+';
            if (plus) {
                segment(at.x - r, at.y, at.x + r, at.y, edge);
                segment(at.x, at.y - r, at.x, at.y + r, edge);
            }
            // Diagonals are longer than their offsets by the square root of 2; with 0.72 each arm
            // of a star's cross is about 1.02 r long, close to the arms of its plus.
            const double d = cross && plus ? r * 0.72 : r;
            if (cross) {
                segment(at.x - d, at.y - d, at.x + d, at.y + d, edge);
                segment(at.x - d, at.y + d, at.x + d, at.y - d, edge);
            }
            // These shapes are open strokes with no inside, so the fill and closed outline below
            // do not apply.
            return;
        }
        default: return;
        }
        // The face is filled first, or it would cover the inner half of the edge.
        if (l.markerFace)
            c_.fillPolygon(shape, *l.markerFace);
        c_.polyline(shape, edge, true);
    }

    // A short stretch of the line and its marker, as the legend shows it.
    void sample(const Line &l, double x0, double x1, double y)
    {
        // Filled series show a block of colour, 16 by 10 pixels at scale 1 in the 28 that the
        // legend allows.
        if (l.kind == SeriesKind::Bar || l.kind == SeriesKind::Area) {
            c_.fillRect(x0 + 6 * s_, y - 5 * s_, x1 - 6 * s_, y + 5 * s_, l.color);
            return;
        }
        const double width = px(l.lineWidth);
        if (l.style.pattern != LinePattern::None)
            c_.polyline({{x0, y}, {x1, y}}, {l.color, width, dashes(l.style.pattern, width)}, false);
        if (l.style.marker)
            marker(l, {(x0 + x1) / 2, y});
    }

    void legend(const Axes &a, const PlotLayout &p)
    {
        // Only series with a display name are listed, and without one there is no box, even if the
        // legend is on. The pointers refer to the axes' own lines, which do not change while
        // drawing.
        std::vector<const Line *> shown;
        for (const Line &l : a.lines)
            if (!l.displayName.text.empty())
                shown.push_back(&l);
        if (shown.empty())
            return;
        const TextStyle style{kLabelFont * s_, false, false, HAlign::Left, VAlign::Middle};
        double widest = 0;
        for (const Line *l : shown)
            widest = std::max(widest, measureRuns(parseLabel(decodeHostText(l->displayName.text), l->displayName.tex), style).width);
        // At scale 1, two entries with names 50 pixels wide make a box 96 wide (6 + 28 + 6 + 50 +
        // 6) and 44 high (6 + 36 + 6 - 4).
        const double row = 18 * s_, pad = 6 * s_, sampleWidth = 28 * s_, inset = 8 * s_;
        const double w = pad + sampleWidth + pad + widest + pad, h = pad + row * shown.size() + pad - 4 * s_;
        const LegendLocation at = a.legend.location;
        // Each location is split into its sides; where neither side of a direction applies, as
        // with North for left and right, the box is centred.
        const bool west = at == LegendLocation::NorthWest || at == LegendLocation::SouthWest || at == LegendLocation::West;
        const bool east = at == LegendLocation::NorthEast || at == LegendLocation::SouthEast || at == LegendLocation::East;
        const bool north = at == LegendLocation::NorthEast || at == LegendLocation::NorthWest || at == LegendLocation::North;
        const bool south = at == LegendLocation::SouthEast || at == LegendLocation::SouthWest || at == LegendLocation::South;
        const double left = west ? p.box.left + inset : east ? p.box.right - inset - w : (p.box.left + p.box.right - w) / 2;
        const double top = north ? p.box.top + inset : south ? p.box.bottom - inset - h : (p.box.top + p.box.bottom - h) / 2;
        c_.fillRect(left, top, left + w, top + h, kPaper);
        c_.polyline({{left, top}, {left + w, top}, {left + w, top + h}, {left, top + h}}, thin(kAxesColor), true);
        for (size_t k = 0; k < shown.size(); ++k) {
            // The middle of each row: with two entries in a box 44 high these lie 13 and 31 below
            // the top, an equal distance from both edges.
            const double y = top + pad + row * (k + 0.5) - 2 * s_;
            sample(*shown[k], left + pad, left + pad + sampleWidth, y);
            label(shown[k]->displayName, {left + pad + sampleWidth + pad, y}, style);
        }
    }

    Canvas &c_;
    double s_;
};

// The figure's size in pixels at the scale, kept to what a bitmap can hold.
SIZE pictureSize(const Figure &f, double scale)
{
    // Layout, background and bitmap all take their size from here, so they agree even when the
    // limits of 16 and 16384 pixels apply.
    return {std::clamp(int(std::lround(f.width * scale)), 16, 16384),
            std::clamp(int(std::lround(f.height * scale)), 16, 16384)};
}

}  // namespace

PointF PlotLayout::toPoint(double vx, double vy) const
{
    const double fx = axisFraction(x, vx), fy = axisFraction(y, vy);
    // The ends of the axis fall on the centres of the first and last pixels: in a box from 75 to
    // 530 the low end is at 75.5 and the high end at 529.5. The vertical direction is reversed,
    // since pixel rows count downwards.
    const double px = box.left + 0.5 + fx * (box.right - 1 - box.left);
    const double py = box.bottom - 0.5 - fy * (box.bottom - 1 - box.top);
    return {std::clamp(px, -kPixelLimit, kPixelLimit), std::clamp(py, -kPixelLimit, kPixelLimit)};
}

POINT PlotLayout::toPixel(double vx, double vy) const
{
    const PointF q = toPoint(vx, vy);
    // Takes off the half pixel that toPoint adds, so 75.5 becomes pixel 75.
    return {LONG(std::lround(q.x - 0.5)), LONG(std::lround(q.y - 0.5))};
}

PlotLayout layoutAxes(const Axes &axes, int width, int height)
{
    // Treats the given area as a single cell at scale 1 with full margins, whatever grid cell the
    // axes have.
    return layoutInCell(axes, 0, 0, width, height, 1, 1, 1);
}

PlotLayout layoutSubplot(const Figure &f, size_t k, double scale)
{
    const Axes &a = f.subplots[k];
    const SIZE size = pictureSize(f, scale);
    const double cw = double(size.cx) / a.gridCols, ch = double(size.cy) / a.gridRows;
    const int row = (a.gridIndex - 1) / a.gridCols, col = (a.gridIndex - 1) % a.gridCols;
    // Smaller cells keep smaller margins, down to what the labels need.
    const double mx = std::clamp(cw / (f.width * scale) * 1.25, 0.7, 1.0);
    // With one row the factor 1.25 is held at 1; with two, 0.625 is raised to 0.8, and the top
    // margin goes from 45 to 36 pixels at scale 1.
    const double my = std::clamp(ch / (f.height * scale) * 1.25, 0.8, 1.0);
    return layoutInCell(a, col * cw, row * ch, (col + 1) * cw, (row + 1) * ch, scale, mx, my);
}

void drawFigure(const Figure &f, Canvas &canvas, double scale)
{
    const SIZE size = pictureSize(f, scale);
    // The background is painted over the whole picture first, as the subplots fill only their own
    // boxes.
    canvas.fillRect(0, 0, size.cx, size.cy, kBackground);
    FigurePainter painter(canvas, scale);
    for (size_t k = 0; k < f.subplots.size(); ++k)
        painter.axes(f.subplots[k], layoutSubplot(f, k, scale));
}

std::unique_ptr<DibSection> renderFigure(const Figure &f, double scale)
{
    const SIZE size = pictureSize(f, scale);
    auto dib = std::make_unique<DibSection>(size.cx, size.cy);
    // The null result tells the caller that no bitmap of this size could be had.
    if (!dib->valid())
        return nullptr;
    RasterCanvas canvas(*dib);
    drawFigure(f, canvas, scale);
    return dib;
}

std::string renderFigureSvg(const Figure &f)
{
    SvgCanvas canvas(f.width, f.height);
    // SVG is drawn at scale 1, as a vector picture can be enlarged without loss.
    drawFigure(f, canvas, 1);
    return canvas.document();
}

}  // namespace figure
