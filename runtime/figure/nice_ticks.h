// Axis limits and tick marks at "nice" numbers (1, 2 or 5 times a power
// of ten), covering the data.
#ifndef TARVEK_FIGURE_NICE_TICKS_H
#define TARVEK_FIGURE_NICE_TICKS_H

#include <string>
#include <vector>

namespace figure {

struct AxisScale {
    double low = 0, high = 1;
    std::vector<double> ticks;  // ascending, within [low, high]
};

// Limits that enclose [dataLow, dataHigh] with at most about maxTicks
// ticks; a degenerate or empty range is widened around its value.
AxisScale niceScale(double dataLow, double dataHigh, int maxTicks);

// A tick value as text: short, and 0 rather than a rounding residue.
std::string tickLabel(double value, double step);

}  // namespace figure

#endif
