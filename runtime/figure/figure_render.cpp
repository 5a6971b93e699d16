#include "figure_render.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace figure {
namespace {

constexpr int kMarginLeft = 75, kMarginRight = 30, kMarginTop = 45, kMarginBottom = 55;
constexpr int kTickLength = 5;
constexpr int kLabelFont = 13, kTitleFont = 15;
constexpr COLORREF kBackground = RGB(240, 240, 240), kAxesColor = RGB(38, 38, 38),
                   kGridColor = RGB(210, 210, 210);
// Pixels beyond this are cut before GDI sees them, so that far-off data
// cannot overflow its coordinates.
constexpr double kPixelLimit = 1e6;

// Selects a GDI object into a DC for a scope and deletes it afterwards.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object, bool owned = true)
        : dc_(dc), object_(object), owned_(owned), previous_(SelectObject(dc, object)) {}
    ~Selected()
    {
        SelectObject(dc_, previous_);
        if (owned_)
            DeleteObject(object_);
    }
    Selected(const Selected &) = delete;
    Selected &operator=(const Selected &) = delete;

private:
    HDC dc_;
    HGDIOBJ object_;
    bool owned_;
    HGDIOBJ previous_;
};

std::wstring hostText(const std::string &bytes)
{
    if (bytes.empty())
        return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    return text;
}

// A face with CJK glyphs for text beyond ASCII; a plain one otherwise.
HFONT makeFont(const std::wstring &text, int height, bool bold, bool vertical)
{
    const bool wide = std::any_of(text.begin(), text.end(), [](wchar_t c) { return c > 0x7F; });
    const int angle = vertical ? 900 : 0;
    return CreateFontW(-height, 0, angle, angle, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       DEFAULT_PITCH, wide ? L"WenQuanYi Micro Hei" : L"Tahoma");
}

void drawText(HDC dc, const std::wstring &text, int x, int y, UINT align, int height,
              bool bold = false, bool vertical = false)
{
    if (text.empty())
        return;
    Selected font(dc, makeFont(text, height, bold, vertical));
    SetTextAlign(dc, align);
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

void fill(HDC dc, const RECT &r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

HPEN makePen(LinePattern pattern, int width, COLORREF color)
{
    DWORD style = PS_SOLID;
    switch (pattern) {
    case LinePattern::Dashed: style = PS_DASH; break;
    case LinePattern::Dotted: style = PS_DOT; break;
    case LinePattern::DashDot: style = PS_DASHDOT; break;
    default: break;
    }
    LOGBRUSH brush{BS_SOLID, color, 0};
    return ExtCreatePen(PS_GEOMETRIC | style | PS_ENDCAP_FLAT | PS_JOIN_ROUND, width, &brush, 0, nullptr);
}

void segment(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void drawGrid(HDC dc, const PlotLayout &p)
{
    Selected pen(dc, CreatePen(PS_DOT, 1, kGridColor));
    for (double t : p.x.ticks) {
        const int px = p.toPixel(t, p.y.low).x;
        segment(dc, px, p.box.top, px, p.box.bottom);
    }
    for (double t : p.y.ticks) {
        const int py = p.toPixel(p.x.low, t).y;
        segment(dc, p.box.left, py, p.box.right, py);
    }
}

void drawTicks(HDC dc, const PlotLayout &p)
{
    Selected pen(dc, CreatePen(PS_SOLID, 1, kAxesColor));
    SetTextColor(dc, kAxesColor);
    const double xstep = p.x.ticks.size() > 1 ? p.x.ticks[1] - p.x.ticks[0] : 1;
    const double ystep = p.y.ticks.size() > 1 ? p.y.ticks[1] - p.y.ticks[0] : 1;
    for (double t : p.x.ticks) {
        const int px = p.toPixel(t, p.y.low).x;
        segment(dc, px, p.box.bottom - 1, px, p.box.bottom - 1 - kTickLength);
        segment(dc, px, p.box.top, px, p.box.top + kTickLength);
        drawText(dc, hostText(tickLabel(t, xstep)), px, p.box.bottom + 4, TA_CENTER | TA_TOP, kLabelFont);
    }
    for (double t : p.y.ticks) {
        const int py = p.toPixel(p.x.low, t).y;
        segment(dc, p.box.left, py, p.box.left + kTickLength, py);
        segment(dc, p.box.right - 1, py, p.box.right - 1 - kTickLength, py);
        drawText(dc, hostText(tickLabel(t, ystep)), p.box.left - 6, py - kLabelFont / 2 - 1,
                 TA_RIGHT | TA_TOP, kLabelFont);
    }
    HGDIOBJ hollow = GetStockObject(HOLLOW_BRUSH);
    Selected brush(dc, hollow, false);
    Rectangle(dc, p.box.left, p.box.top, p.box.right, p.box.bottom);
}

void drawMarker(HDC dc, char marker, POINT c)
{
    const int r = 4;
    switch (marker) {
    case 'o': Ellipse(dc, c.x - r, c.y - r, c.x + r + 1, c.y + r + 1); break;
    case '.': Ellipse(dc, c.x - 1, c.y - 1, c.x + 2, c.y + 2); break;
    case 's': Rectangle(dc, c.x - r, c.y - r, c.x + r + 1, c.y + r + 1); break;
    case '+':
        segment(dc, c.x - r, c.y, c.x + r + 1, c.y);
        segment(dc, c.x, c.y - r, c.x, c.y + r + 1);
        break;
    case 'x':
        segment(dc, c.x - r, c.y - r, c.x + r + 1, c.y + r + 1);
        segment(dc, c.x - r, c.y + r, c.x + r + 1, c.y - r - 1);
        break;
    case '*':
        drawMarker(dc, '+', c);
        drawMarker(dc, 'x', c);
        break;
    default: {
        POINT pts[4];
        int n = 3;
        if (marker == 'd') {
            pts[0] = {c.x, c.y - r}, pts[1] = {c.x + r, c.y}, pts[2] = {c.x, c.y + r}, pts[3] = {c.x - r, c.y};
            n = 4;
        } else if (marker == '^') {
            pts[0] = {c.x, c.y - r}, pts[1] = {c.x + r, c.y + r}, pts[2] = {c.x - r, c.y + r};
        } else if (marker == 'v') {
            pts[0] = {c.x, c.y + r}, pts[1] = {c.x + r, c.y - r}, pts[2] = {c.x - r, c.y - r};
        } else if (marker == '<') {
            pts[0] = {c.x - r, c.y}, pts[1] = {c.x + r, c.y - r}, pts[2] = {c.x + r, c.y + r};
        } else {
            pts[0] = {c.x + r, c.y}, pts[1] = {c.x - r, c.y - r}, pts[2] = {c.x - r, c.y + r};
        }
        Polygon(dc, pts, n);
    }
    }
}

bool finitePoint(const Line &l, size_t k)
{
    return std::isfinite(l.x[k]) && std::isfinite(l.y[k]);
}

void drawLine(HDC dc, const PlotLayout &p, const Line &line)
{
    const size_t n = std::min(line.x.size(), line.y.size());
    if (line.style.pattern != LinePattern::None) {
        Selected pen(dc, makePen(line.style.pattern, 2, line.color));
        // NaN and Inf break the line, as gaps in the data.
        std::vector<POINT> run;
        for (size_t k = 0; k <= n; ++k) {
            if (k < n && finitePoint(line, k)) {
                run.push_back(p.toPixel(line.x[k], line.y[k]));
                continue;
            }
            if (run.size() > 1)
                Polyline(dc, run.data(), static_cast<int>(run.size()));
            run.clear();
        }
    }
    if (line.style.marker) {
        Selected pen(dc, CreatePen(PS_SOLID, 1, line.color));
        Selected brush(dc, GetStockObject(HOLLOW_BRUSH), false);
        for (size_t k = 0; k < n; ++k)
            if (finitePoint(line, k))
                drawMarker(dc, line.style.marker, p.toPixel(line.x[k], line.y[k]));
    }
}

void dataRange(const Axes &axes, bool wantX, double &low, double &high)
{
    low = INFINITY;
    high = -INFINITY;
    for (const Line &l : axes.lines)
        for (size_t k = 0; k < std::min(l.x.size(), l.y.size()); ++k)
            if (finitePoint(l, k)) {
                const double v = wantX ? l.x[k] : l.y[k];
                low = std::min(low, v);
                high = std::max(high, v);
            }
}

void drawLabels(HDC dc, const Figure &f, const PlotLayout &p)
{
    SetTextColor(dc, RGB(0, 0, 0));
    const int cx = (p.box.left + p.box.right) / 2, cy = (p.box.top + p.box.bottom) / 2;
    drawText(dc, hostText(f.axes.title), cx, p.box.top - 8, TA_CENTER | TA_BOTTOM, kTitleFont, true);
    drawText(dc, hostText(f.axes.xlabel), cx, p.box.bottom + kLabelFont + 12, TA_CENTER | TA_TOP,
             kLabelFont);
    drawText(dc, hostText(f.axes.ylabel), 8, cy, TA_CENTER | TA_TOP, kLabelFont, false, true);
}

}  // namespace

POINT PlotLayout::toPixel(double vx, double vy) const
{
    const double fx = (vx - x.low) / (x.high - x.low);
    const double fy = (vy - y.low) / (y.high - y.low);
    const double px = box.left + fx * (box.right - 1 - box.left);
    const double py = box.bottom - 1 - fy * (box.bottom - 1 - box.top);
    return {static_cast<LONG>(std::lround(std::clamp(px, -kPixelLimit, kPixelLimit))),
            static_cast<LONG>(std::lround(std::clamp(py, -kPixelLimit, kPixelLimit)))};
}

PlotLayout layoutAxes(const Axes &axes, int width, int height)
{
    PlotLayout p;
    p.box = {kMarginLeft, kMarginTop, std::max(width - kMarginRight, kMarginLeft + 2),
             std::max(height - kMarginBottom, kMarginTop + 2)};
    double low, high;
    dataRange(axes, true, low, high);
    p.x = niceScale(low, high, std::clamp<int>((p.box.right - p.box.left) / 70, 2, 11));
    dataRange(axes, false, low, high);
    p.y = niceScale(low, high, std::clamp<int>((p.box.bottom - p.box.top) / 45, 2, 11));
    return p;
}

std::unique_ptr<DibSection> renderFigure(const Figure &f)
{
    auto dib = std::make_unique<DibSection>(f.width, f.height);
    if (!dib->valid())
        return nullptr;
    HDC dc = dib->dc();
    const PlotLayout p = layoutAxes(f.axes, f.width, f.height);
    fill(dc, RECT{0, 0, f.width, f.height}, kBackground);
    fill(dc, p.box, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    if (f.axes.grid)
        drawGrid(dc, p);
    {
        SaveDC(dc);
        IntersectClipRect(dc, p.box.left, p.box.top, p.box.right, p.box.bottom);
        for (const Line &l : f.axes.lines)
            drawLine(dc, p, l);
        RestoreDC(dc, -1);
    }
    drawTicks(dc, p);
    drawLabels(dc, f, p);
    GdiFlush();
    return dib;
}

}  // namespace figure
