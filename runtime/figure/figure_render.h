// Drawing a figure with GDI: axes box, ticks at nice numbers with their
// labels, grid, lines and markers, title and axis labels.
#ifndef TARVEK_FIGURE_FIGURE_RENDER_H
#define TARVEK_FIGURE_FIGURE_RENDER_H

#include <windows.h>

#include <memory>

#include "dib_section.h"
#include "figure_model.h"
#include "nice_ticks.h"

namespace figure {

// Where the axes lie in a picture of the figure and how data maps onto it.
struct PlotLayout {
    RECT box{};
    AxisScale x, y;
    // Pixel position of a data point (it may lie outside the box).
    POINT toPixel(double vx, double vy) const;
};

PlotLayout layoutAxes(const Axes &axes, int width, int height);

// The figure drawn into a new bitmap of its size; null when GDI fails.
std::unique_ptr<DibSection> renderFigure(const Figure &figure);

}  // namespace figure

#endif
