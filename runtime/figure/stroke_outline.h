// The outlines that a stroked line covers, for the coverage rasteriser:
// a band along each segment and a disc at each corner, all running the
// same way round, so that sharp turns stay joined.  Dashes cut the line
// into pieces by length along it.
#ifndef TARVEK_FIGURE_STROKE_OUTLINE_H
#define TARVEK_FIGURE_STROKE_OUTLINE_H

#include <vector>

#include "coverage_raster.h"

namespace figure {

// Outlines of the line of the given width (pixels); closed joins the
// last point to the first.
std::vector<Contour> strokeOutline(const std::vector<PointF> &points, double width, bool closed);

// The pieces of the line that the dash lengths (on, off, on, off...,
// pixels) leave drawn; one piece, the line itself, for no lengths.
std::vector<std::vector<PointF>> dashPieces(const std::vector<PointF> &points, const std::vector<double> &dashes);

// A regular polygon standing for a circle: enough corners that its edge
// stays within a small part of a pixel of the true circle.
Contour circleContour(PointF centre, double radius);

// The contour turned to run the positive way round.
Contour positive(Contour c);

}  // namespace figure

#endif
