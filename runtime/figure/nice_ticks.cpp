#include "nice_ticks.h"

#include <cmath>
#include <cstdio>

namespace figure {
namespace {

constexpr double kLargest = 1e307, kSmallest = 1e-290;

// Tick count from low to high in steps of step, both ends rounded outwards.
long tickCount(double low, double high, double step)
{
    return std::lround(std::ceil(high / step - 1e-9) - std::floor(low / step + 1e-9)) + 1;
}

// The smallest step of 1, 2 or 5 times a power of ten that needs no more
// than maxTicks ticks.
double niceStep(double low, double high, int maxTicks)
{
    const double range = high - low;
    double power = std::pow(10.0, std::floor(std::log10(range / std::max(maxTicks, 2))) - 1);
    for (;; power *= 10)
        for (double f : {1.0, 2.0, 5.0})
            if (tickCount(low, high, f * power) <= std::max(maxTicks, 2))
                return f * power;
}

}  // namespace

AxisScale niceScale(double dataLow, double dataHigh, int maxTicks)
{
    if (!std::isfinite(dataLow) || !std::isfinite(dataHigh) || dataLow > dataHigh) {
        dataLow = 0;
        dataHigh = 1;
    }
    // Keep every quotient and product below finite: the range must not
    // overflow, and a step must not underflow to zero.
    dataLow = std::max(dataLow, -kLargest);
    dataHigh = std::min(dataHigh, kLargest);
    if (dataHigh - dataLow <= std::max(std::fabs(dataLow), std::fabs(dataHigh)) * 1e-12 ||
        dataHigh - dataLow < kSmallest) {
        const double middle = dataLow / 2 + dataHigh / 2;
        const double pad = std::fabs(middle) < kSmallest ? 1 : std::fabs(middle) * 0.1;
        dataLow = middle - pad;
        dataHigh = middle + pad;
    }
    const double step = niceStep(dataLow, dataHigh, maxTicks);
    AxisScale s;
    s.low = std::floor(dataLow / step + 1e-9) * step;
    s.high = std::ceil(dataHigh / step - 1e-9) * step;
    const long count = tickCount(dataLow, dataHigh, step);
    for (long k = 0; k < count; ++k)
        s.ticks.push_back(s.low + k * step);
    return s;
}

std::string tickLabel(double value, double step)
{
    if (std::fabs(value) < step * 1e-6)
        value = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace figure
