#include "nice_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace figure {
namespace {

constexpr double kLargest = 1e307, kSmallest = 1e-290;
// Labels of an axis whose largest tick reaches this power of ten, or
// stays below the negative one, share a power of ten.
constexpr int kExponentFrom = 4, kExponentBelow = -3;

// Tick count from low to high in steps of step, both ends rounded outwards.
long tickCount(double low, double high, double step)
{
    return std::lround(std::ceil(high / step - 1e-9) - std::floor(low / step + 1e-9)) + 1;
}

// Tick count strictly within low..high.
long innerTickCount(double low, double high, double step)
{
    return std::lround(std::floor(high / step + 1e-9) - std::ceil(low / step - 1e-9)) + 1;
}

// The smallest step of 1, 2 or 5 times a power of ten that needs no more
// than maxTicks ticks: counted with the limits reaching out to ticks, or
// (for limits that stay) only those inside.
double niceStep(double low, double high, int maxTicks, bool inside = false)
{
    const double range = high - low;
    // Each power of ten afresh rather than by repeated products, so that a
    // step of 1 is exactly 1.
    for (int e = int(std::floor(std::log10(range / std::max(maxTicks, 2)))) - 1;; ++e) {
        const double power = std::pow(10.0, e);
        for (double f : {1.0, 2.0, 5.0})
            if ((inside ? innerTickCount(low, high, f * power) : tickCount(low, high, f * power)) <= std::max(maxTicks, 2))
                return f * power;
    }
}

// Keeps every quotient and product below finite: the range must not
// overflow, and a step must not underflow to zero.
void sanitize(double &low, double &high)
{
    if (!std::isfinite(low) || !std::isfinite(high) || low > high) {
        low = 0;
        high = 1;
    }
    low = std::max(low, -kLargest);
    high = std::min(high, kLargest);
    if (high - low <= std::max(std::fabs(low), std::fabs(high)) * 1e-9 || high - low < kSmallest) {
        const double middle = low / 2 + high / 2;
        const double pad = std::fabs(middle) < kSmallest ? 1 : std::fabs(middle) * 0.1;
        low = middle - pad;
        high = middle + pad;
    }
}

std::vector<double> ticksBetween(double low, double high, double step)
{
    std::vector<double> ticks;
    const long first = std::lround(std::ceil(low / step - 1e-9)), last = std::lround(std::floor(high / step + 1e-9));
    for (long k = first; k <= last; ++k)
        ticks.push_back(k * step);
    return ticks;
}

std::vector<double> decadesBetween(double low, double high)
{
    std::vector<double> ticks;
    for (int e = int(std::ceil(std::log10(low) - 1e-9)); e <= int(std::floor(std::log10(high) + 1e-9)); ++e)
        ticks.push_back(std::pow(10.0, e));
    return ticks;
}

// The fewest decimals that tell the values apart: each written within a
// small part of the step between them.
int decimalsFor(const std::vector<double> &values, double scale, double step)
{
    const double tolerance = std::fabs(step / scale) * 1e-3;
    for (int d = 0; d < 15; ++d) {
        const double unit = std::pow(10.0, -d);
        const bool exact = std::all_of(values.begin(), values.end(), [&](double v) {
            const double s = v / scale;
            return std::fabs(s - std::round(s / unit) * unit) <= tolerance;
        });
        if (exact)
            return d;
    }
    return 15;
}

}  // namespace

AxisScale niceScale(double dataLow, double dataHigh, int maxTicks)
{
    sanitize(dataLow, dataHigh);
    const double step = niceStep(dataLow, dataHigh, maxTicks);
    AxisScale s;
    s.low = std::floor(dataLow / step + 1e-9) * step;
    s.high = std::ceil(dataHigh / step - 1e-9) * step;
    const long count = tickCount(dataLow, dataHigh, step);
    for (long k = 0; k < count; ++k)
        s.ticks.push_back(s.low + k * step);
    return s;
}

AxisScale scaleWithin(double low, double high, int maxTicks)
{
    sanitize(low, high);
    AxisScale s;
    s.low = low;
    s.high = high;
    s.ticks = ticksBetween(low, high, niceStep(low, high, maxTicks, true));
    return s;
}

AxisScale logScale(double dataLow, double dataHigh)
{
    if (!(dataLow > 0) || !(dataHigh >= dataLow) || !std::isfinite(dataHigh)) {
        dataLow = 1;
        dataHigh = 10;
    }
    double low = std::pow(10.0, std::floor(std::log10(dataLow) + 1e-9));
    double high = std::pow(10.0, std::ceil(std::log10(dataHigh) - 1e-9));
    if (high <= low)
        high = low * 10;
    return logScaleWithin(low, high);
}

AxisScale logScaleWithin(double low, double high)
{
    if (!(low > 0) || !(high > low) || !std::isfinite(high)) {
        low = 1;
        high = 10;
    }
    AxisScale s;
    s.log = true;
    s.low = low;
    s.high = high;
    s.ticks = decadesBetween(low, high);
    return s;
}

TickFormat chooseTickFormat(const AxisScale &scale)
{
    TickFormat f;
    if (scale.log) {
        f.log = true;
        return f;
    }
    double largest = 0;
    for (double t : scale.ticks)
        largest = std::max(largest, std::fabs(t));
    if (largest > 0 && std::isfinite(largest)) {
        const int e = int(std::floor(std::log10(largest) + 1e-9));
        if (e >= kExponentFrom || e <= kExponentBelow)
            f.exponent = e;
    }
    double step = INFINITY;
    for (size_t k = 1; k < scale.ticks.size(); ++k)
        step = std::min(step, scale.ticks[k] - scale.ticks[k - 1]);
    if (!std::isfinite(step) || step <= 0)
        step = std::max(largest, 1e-300);
    std::vector<double> cleaned;
    for (double t : scale.ticks)
        cleaned.push_back(std::fabs(t) < step * 1e-6 ? 0 : t);
    f.decimals = decimalsFor(cleaned, std::pow(10.0, f.exponent), step);
    return f;
}

std::string tickLabel(double value, const TickFormat &format)
{
    char text[48];
    if (format.log) {
        std::snprintf(text, sizeof text, "10^{%d}", int(std::lround(std::log10(value))));
        return text;
    }
    double scaled = value / std::pow(10.0, format.exponent);
    if (std::fabs(scaled) < 0.5 * std::pow(10.0, -format.decimals))
        return "0";
    std::snprintf(text, sizeof text, "%.*f", format.decimals, scaled);
    return text;
}

}  // namespace figure
