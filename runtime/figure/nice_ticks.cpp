#include "nice_ticks.h"

#include <cmath>
#include <cstdio>

namespace figure {
namespace {

double niceStep(double range, int maxTicks)
{
    const double raw = range / std::max(maxTicks - 1, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0})
        if (f * power >= raw * (1 - 1e-9))
            return f * power;
    return 10 * power;
}

}  // namespace

AxisScale niceScale(double dataLow, double dataHigh, int maxTicks)
{
    if (!std::isfinite(dataLow) || !std::isfinite(dataHigh) || dataLow > dataHigh) {
        dataLow = 0;
        dataHigh = 1;
    }
    if (dataLow == dataHigh) {
        const double pad = dataLow == 0 ? 1 : std::fabs(dataLow) * 0.1;
        dataLow -= pad;
        dataHigh += pad;
    }
    const double step = niceStep(dataHigh - dataLow, maxTicks);
    AxisScale s;
    s.low = std::floor(dataLow / step + 1e-9) * step;
    s.high = std::ceil(dataHigh / step - 1e-9) * step;
    const long count = std::lround((s.high - s.low) / step);
    for (long k = 0; k <= count; ++k)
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
