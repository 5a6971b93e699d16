// Day numbers: days counted from the year 0 (1 is 1 January of year 0),
// with the time of day as the fraction, and the calendar parts they stand
// for.  Any year a user types converts without integer overflow.
#ifndef TARVEK_LANG_DAY_NUMBERS_H
#define TARVEK_LANG_DAY_NUMBERS_H

namespace lang {

// Day 719529 is 1970-01-01.
constexpr double kUnixEpochDay = 719529;

struct DateParts {
    double year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The day number of a date; months past 12 or below 1 roll into the
// years around, days and times past their ranges into the days around.
double dayNumber(const DateParts &p);

// The calendar parts of a finite day number, to the millisecond.
DateParts partsOf(double dayNum);

}  // namespace lang

#endif
