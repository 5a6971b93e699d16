/*
 * Builds the shapes that a stroked line covers and cuts lines into dashes. Each segment becomes a
 * rectangle and each inner corner a polygonal disc, turned by positive() to one direction so that
 * overlaps add up rather than cancel. For a dashed line, dashPieces() runs first and each piece is
 * then outlined as an open line.
 */
#include "stroke_outline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace figure {

Contour positive(Contour c)
{
    // Twice the signed area by the shoelace sum; the sign gives the direction. An empty contour
    // sums to 0 and stays as it is.
    double area = 0;
    for (size_t k = 0; k < c.size(); ++k) {
        const PointF &a = c[k], &b = c[(k + 1) % c.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0)
        std::reverse(c.begin(), c.end());
    return c;
}

Contour circleContour(PointF centre, double radius)
{
    // The acos is half the angle of a side whose middle lies 0.1 pixel inside the circle. Radius 5
    // gives acos(0.98), about 0.2, hence 16 corners. The inner max calls keep the argument within
    // 0..1 for tiny radii.
    const int corners = std::clamp(int(std::ceil(std::numbers::pi / std::acos(std::max(0.0, 1 - 0.1 / std::max(radius, 0.1))))), 8, 256);
    Contour c;
    for (int k = 0; k < corners; ++k) {
        const double a = 2 * std::numbers::pi * k / corners;
        c.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    return c;
}

std::vector<Contour> strokeOutline(const std::vector<PointF> &points, double width, bool closed)
{
    std::vector<Contour> out;
    const double half = width / 2;
    const size_t n = points.size();
    // The test of n keeps n - 1 from wrapping round on an empty line.
    const size_t segments = closed ? n : (n ? n - 1 : 0);
    for (size_t k = 0; k < segments; ++k) {
        const PointF a = points[k], b = points[(k + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        // Repeated points have no direction and would divide by zero.
        if (len == 0)
            continue;
        // The normal, half a width long. From (0,0) to (10,0) at width 2 it is (0,1), so the band
        // spans y from -1 to 1.
        const double nx = -dy / len * half, ny = dx / len * half;
        out.push_back(positive({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}));
    }
    // Discs at the corners fill the wedge that two bands leave open.
    const size_t firstCorner = closed ? 0 : 1, lastCorner = closed ? n : (n ? n - 1 : 0);
    // Below a width of 1.2 the wedge is too small to matter. Open ends get no disc and stay
    // square.
    if (half >= 0.6)
        for (size_t k = firstCorner; k < lastCorner; ++k)
            out.push_back(positive(circleContour(points[k], half)));
    return out;
}

// Lengths must not be negative, and at least one must be above zero, or the inner loop would not
// end. An even count keeps on and off alternating when the list wraps.
std::vector<std::vector<PointF>> dashPieces(const std::vector<PointF> &points, const std::vector<double> &dashes)
{
    if (dashes.empty() || points.size() < 2)
        return {points};
    std::vector<std::vector<PointF>> pieces;
    size_t phase = 0;
    // What remains of the current dash; it carries over corners, so a dash may bend. A line of
    // length 10 with dashes 4, 2 gives pieces 0..4 and 6..10.
    double left = dashes[0];
    std::vector<PointF> current{points[0]};
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        PointF a = points[k];
        const PointF b = points[k + 1];
        double len = std::hypot(b.x - a.x, b.y - a.y);
        while (len > left) {
            const double t = left / len;
            a = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            len -= left;
            if (phase % 2 == 0) {
                current.push_back(a);
                pieces.push_back(std::move(current));
            }
            current = {a};
            phase = (phase + 1) % dashes.size();
            left = dashes[phase];
        }
        left -= len;
        current.push_back(b);
    }
    // The line may end inside a dash, which is still to be kept.
    if (phase % 2 == 0 && current.size() > 1)
        pieces.push_back(std::move(current));
    return pieces;
}

}  // namespace figure
