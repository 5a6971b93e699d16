/*
 * Fills outlines by adding up signed areas. fillContours finds the box where the outlines, the
 * clip and the surface meet, and sends each edge through clippedEdge into one Accumulator the size
 * of that box. It then runs along each row, where the running sum of the cells is the coverage
 * that blend uses as opacity. All edges must be in before the first pixel is painted, since a cell
 * means nothing without the others in its row.
 */
#include "coverage_raster.h"

#include <algorithm>
#include <cmath>

namespace figure {
namespace {

// Signed area per cell, one spare column at the right; summed along a
// row it gives each pixel's winding coverage.
struct Accumulator {
    int width, height;
    std::vector<float> cells;

    // Rows are width + 2 cells long because an edge lying on the right side, x = width, writes to
    // cells width and width + 1.
    Accumulator(int w, int h) : width(w), height(h), cells(size_t(w + 2) * h, 0.f) {}

    // An edge with x already within [0, width] and y within [0, height].
    void edge(PointF p0, PointF p1)
    {
        if (p0.y == p1.y)
            return;
        double dir = 1;
        // Edges are walked downwards whichever way they run; dir keeps the original direction as
        // the sign of the area.
        if (p0.y > p1.y) {
            std::swap(p0, p1);
            dir = -1;
        }
        const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
        double x = p0.x;
        for (int y = int(p0.y); y < height && y < p1.y; ++y) {
            float *row = &cells[size_t(y) * (width + 2)];
            const double dy = std::min(double(y + 1), p1.y) - std::max(double(y), p0.y);
            const double xnext = x + dxdy * dy;
            const double d = dy * dir;
            const double x0 = std::min(x, xnext), x1 = std::max(x, xnext);
            const double x0floor = std::floor(x0);
            const int x0i = int(x0floor);
            const double x1ceil = std::ceil(x1);
            const int x1i = int(x1ceil);
            // Within this row the edge stays in one pixel column. A vertical edge at x = 2.25
            // through a full row has xmf 0.25, so cell 2 gets 0.75 and cell 3 gets 0.25: the
            // running sum is 0.75 at pixel 2 and 1 from pixel 3 on.
            if (x1i <= x0i + 1) {
                const double xmf = 0.5 * (x + xnext) - x0floor;
                row[x0i] += float(d - d * xmf);
                row[x0i + 1] += float(d * xmf);
            } else {
                // The edge crosses several columns, and s is the share of its height spent in each
                // full one. From x = 0.5 to 2.5 with d = 1, s is 0.5 and the cells get 0.0625,
                // 0.4375, 0.4375 and 0.0625. The shares add up to d, so pixels further right see
                // the whole edge.
                const double s = 1 / (x1 - x0);
                const double x0f = x0 - x0floor;
                const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
                const double x1f = x1 - x1ceil + 1;
                const double am = 0.5 * s * x1f * x1f;
                row[x0i] += float(d * a0);
                if (x1i == x0i + 2) {
                    row[x0i + 1] += float(d * (1 - a0 - am));
                } else {
                    const double a1 = s * (1.5 - x0f);
                    row[x0i + 1] += float(d * (a1 - a0));
                    for (int xi = x0i + 2; xi < x1i - 1; ++xi)
                        row[xi] += float(d * s);
                    const double a2 = a1 + (x1i - x0i - 3) * s;
                    row[x1i - 1] += float(d * (1 - a2 - am));
                }
                row[x1i] += float(d * am);
            }
            x = xnext;
        }
    }

    // Cuts the edge where it crosses the left and right sides, then lays
    // the parts outside onto those sides: what lies left of the picture
    // still counts for the winding of the pixels to its right.
    void clippedEdge(PointF a, PointF b)
    {
        if (a.y < 0 && b.y < 0)
            return;
        if (a.y > height && b.y > height)
            return;
        clipY(a, b);
        PointF parts[4] = {a};
        int n = 1;
        for (double side : {0.0, double(width)}) {
            const double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
            // With width 10, an edge from (-4, 0) to (6, 10) is cut at (0, 4); its first part is
            // then clamped to a vertical edge from (0, 0) to (0, 4).
            if (lo < side && side < hi)
                parts[n++] = {side, a.y + (side - a.x) / (b.x - a.x) * (b.y - a.y)};
        }
        // Crossings are found left side first, so an edge running right to left needs them swapped
        // to stay in order along its path.
        if (n == 3 && (parts[1].x - a.x) * (parts[2].x - parts[1].x) < 0)
            std::swap(parts[1], parts[2]);
        parts[n++] = b;
        for (int k = 0; k + 1 < n; ++k) {
            PointF p = parts[k], q = parts[k + 1];
            p.x = std::clamp(p.x, 0.0, double(width));
            q.x = std::clamp(q.x, 0.0, double(width));
            edge(p, q);
        }
    }

    void clipY(PointF &a, PointF &b) const
    {
        // The division is sound because p lies strictly beyond yline and q does not; clippedEdge
        // has already dropped edges wholly above or below.
        auto cut = [](PointF &p, const PointF &q, double yline) {
            p = {p.x + (yline - p.y) / (q.y - p.y) * (q.x - p.x), yline};
        };
        if (a.y < 0) cut(a, b, 0);
        if (b.y < 0) cut(b, a, 0);
        if (a.y > height) cut(a, b, height);
        if (b.y > height) cut(b, a, height);
    }
};

uint32_t blend(uint32_t under, COLORREF color, double alpha)
{
    // COLORREF keeps red in its low byte while the surface keeps blue there, so the channels are
    // taken apart and reassembled.
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    const int ur = (under >> 16) & 0xFF, ug = (under >> 8) & 0xFF, ub = under & 0xFF;
    auto mix = [alpha](int top, int bottom) { return uint32_t(std::lround(bottom + (top - bottom) * alpha)); };
    return (mix(r, ur) << 16) | (mix(g, ug) << 8) | mix(b, ub);
}

}  // namespace

void fillContours(const Surface &surface, const RECT &clip, const std::vector<Contour> &contours,
                  COLORREF color)
{
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Contour &c : contours)
        for (const PointF &p : c) {
            // A single NaN or infinite coordinate drops the whole fill, before any pixel changes.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return;
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    const int left = std::max<int>(clip.left, std::max(0, int(std::max(-1e6, std::floor(minX)))));
    const int top = std::max<int>(clip.top, std::max(0, int(std::max(-1e6, std::floor(minY)))));
    const int right = std::min<int>({int(clip.right), surface.width, int(std::min(1e6, std::ceil(maxX))) + 1});
    const int bottom = std::min<int>({int(clip.bottom), surface.height, int(std::min(1e6, std::ceil(maxY))) + 1});
    if (left >= right || top >= bottom)
        return;
    Accumulator acc(right - left, bottom - top);
    for (const Contour &c : contours)
        for (size_t k = 0; k < c.size(); ++k) {
            // The modulo joins the last point back to the first, so contours need not repeat their
            // starting point.
            const PointF &a = c[k], &b = c[(k + 1) % c.size()];
            acc.clippedEdge({a.x - left, a.y - top}, {b.x - left, b.y - top});
        }
    for (int y = 0; y < acc.height; ++y) {
        const float *row = &acc.cells[size_t(y) * (acc.width + 2)];
        uint32_t *out = surface.pixels + size_t(y + top) * surface.width + left;
        double sum = 0;
        for (int x = 0; x < acc.width; ++x) {
            sum += row[x];
            // The absolute value lets outlines of either direction fill, and the cap turns a
            // winding of 2, where two outlines overlap, into plain full coverage.
            const double alpha = std::min(1.0, std::fabs(sum));
            // At or below this share a channel moves by at most 255/512, less than half a level,
            // so blending would round back to the old colour.
            if (alpha > 1.0 / 512)
                out[x] = blend(out[x], color, alpha);
        }
    }
}

}  // namespace figure
