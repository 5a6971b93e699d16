// Axis limits and tick marks at "nice" numbers (1, 2 or 5 times a power
// of ten), and one format for all the labels of an axis.  Limits reach
// out to the next tick only where the data do not end on one: 1..10
// keeps 1..10, 0..2*pi becomes 0..7.
#ifndef TARVEK_FIGURE_NICE_TICKS_H
#define TARVEK_FIGURE_NICE_TICKS_H

#include <string>
#include <vector>

namespace figure {

struct AxisScale {
    double low = 0, high = 1;
    std::vector<double> ticks;  // ascending, within [low, high]
    bool log = false;           // then low, high and ticks are data values, ticks at powers of ten
};

// Limits that enclose [dataLow, dataHigh] with at most about maxTicks
// ticks; a degenerate or empty range is widened around its value.
AxisScale niceScale(double dataLow, double dataHigh, int maxTicks);
// The given limits kept, with nice ticks inside them.
AxisScale scaleWithin(double low, double high, int maxTicks);
// A logarithmic axis from the decade at or below dataLow to the one at
// or above dataHigh (both must be positive; otherwise 1..10).
AxisScale logScale(double dataLow, double dataHigh);
// A logarithmic axis over the given limits, ticks at the decades inside.
AxisScale logScaleWithin(double low, double high);

// How every label of one axis is written: a shared power of ten (shown
// once beside the axis) and a fixed count of decimals.
struct TickFormat {
    int exponent = 0;  // 0: none shown
    int decimals = 0;
    bool log = false;  // labels are powers of ten written as 10^{k}
};

TickFormat chooseTickFormat(const AxisScale &scale);
// A tick value as text (TeX for a log axis): 0 rather than a rounding residue.
std::string tickLabel(double value, const TickFormat &format);

}  // namespace figure

#endif
