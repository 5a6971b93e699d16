// Drawing a figure onto a canvas: for each set of axes its box, ticks at
// nice numbers with labels in one format, grid, lines, stairs, bars and
// markers, placed text, legend, title and axis labels.  A scale above 1
// draws the same figure with more pixels (print -r), lines and text
// growing with it.
#ifndef TARVEK_FIGURE_FIGURE_RENDER_H
#define TARVEK_FIGURE_FIGURE_RENDER_H

#include <windows.h>

#include <memory>
#include <string>

#include "canvas.h"
#include "dib_section.h"
#include "figure_model.h"
#include "nice_ticks.h"

namespace figure {

// Where a set of axes lies in a picture of the figure and how data maps onto it.
struct PlotLayout {
    RECT box{};
    AxisScale x, y;
    // Picture coordinates of a data point (pixel k spans k..k+1); it may
    // lie outside the box.
    PointF toPoint(double vx, double vy) const;
    // The pixel that holds a data point.
    POINT toPixel(double vx, double vy) const;
};

// The layout of axes that fill a figure of the given size.
PlotLayout layoutAxes(const Axes &axes, int width, int height);
// The layout of the figure's axes k in a picture drawn at the scale.
PlotLayout layoutSubplot(const Figure &figure, size_t k, double scale);

void drawFigure(const Figure &figure, Canvas &canvas, double scale);
// The figure drawn into a new bitmap of its size times the scale; null when GDI fails.
std::unique_ptr<DibSection> renderFigure(const Figure &figure, double scale = 1);
// The figure as an SVG document.
std::string renderFigureSvg(const Figure &figure);

}  // namespace figure

#endif
