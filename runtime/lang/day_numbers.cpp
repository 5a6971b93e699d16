#include "day_numbers.h"

#include <algorithm>
#include <cmath>

namespace lang {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date, and back (Howard
// Hinnant's civil-from-days arithmetic).  The integer forms are given a year
// or day count within one 400-year era; the double forms below count whole
// eras (146097 days each) in doubles, so that any year a user types, however
// large, costs no integer overflow.
constexpr double kDaysPerEra = 146097;

long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long &y, unsigned &m, unsigned &d)
{
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

// The place within its era of a year or day count, as an integer: the
// remainder after whole eras, which rounding can leave just outside
// [0, length) or, for counts past 2^53, anywhere; such counts have no
// meaningful place and take the era's start.
long long withinEra(double remainder, double length)
{
    return remainder >= 0 && remainder < length ? static_cast<long long>(remainder) : 0;
}

// Days from 1970-01-01 to the first of month m (1..12) of year y, any
// finite y; NaN and infinities pass through.
double daysFromYearMonth(double y, unsigned m)
{
    if (!std::isfinite(y)) return y;
    double eras = std::floor(y / 400);
    return eras * kDaysPerEra + static_cast<double>(daysFromCivil(withinEra(y - eras * 400, 400), m, 1));
}

// The date of a whole day count from 1970-01-01, any finite count.
void dateFromDays(double days, double &y, unsigned &m, unsigned &d)
{
    double eras = std::floor(days / kDaysPerEra);
    long long yy;
    civilFromDays(withinEra(days - eras * kDaysPerEra, kDaysPerEra), yy, m, d);
    y = static_cast<double>(yy) + eras * 400;
}

}  // namespace

double dayNumber(const DateParts &p)
{
    // Months past 12 or below 1 roll into the years around.
    double months = p.year * 12 + (p.month - 1);
    double y = std::floor(months / 12), m = months - y * 12 + 1;
    double days = daysFromYearMonth(y, std::isfinite(m) ? static_cast<unsigned>(std::clamp(m, 1.0, 12.0)) : 1);
    return days + kUnixEpochDay + (p.day - 1) + (p.hour + (p.minute + p.second / 60) / 60) / 24;
}

DateParts partsOf(double dayNum)
{
    DateParts p;
    double whole = std::floor(dayNum);
    // Rounded to the millisecond so that 12:00:00 does not print as 11:59:59.
    double ms = std::round((dayNum - whole) * 86400000.0);
    if (ms >= 86400000.0) whole += 1, ms = 0;
    unsigned m, d;
    dateFromDays(whole - kUnixEpochDay, p.year, m, d);
    p.month = m, p.day = d;
    p.hour = std::floor(ms / 3600000), p.minute = std::floor(std::fmod(ms, 3600000) / 60000);
    p.second = std::fmod(ms, 60000) / 1000;
    return p;
}

}  // namespace lang
