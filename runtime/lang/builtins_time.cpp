// Dates and time: clock, now, date, datenum, datestr, datevec, weekday,
// etime, eomday, cputime, pause.  Dates are
// day numbers counted from the year 0 (1 is 1 January of year 0), with the
// time of day as the fraction.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "day_numbers.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Local calendar time with a fraction of a second. The calendar fields and the fraction come from
// one reading of the clock, so they describe the same instant; a second reading could fall in the
// next second.
DateParts localNow()
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
#ifdef _WIN32
    // The two platform calls take their arguments in opposite order: the result comes first here,
    // but second in localtime_r.
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    // std::tm holds whole seconds only, so the microseconds within the current second are taken
    // from the clock count: a count ending in 250000 gives 0.25, which is added to tm_sec below.
    double frac = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000) / 1e6;
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets; DateParts uses the full
    // year and months from 1.
    return {static_cast<double>(tm.tm_year + 1900), static_cast<double>(tm.tm_mon + 1), static_cast<double>(tm.tm_mday),
            static_cast<double>(tm.tm_hour), static_cast<double>(tm.tm_min), tm.tm_sec + frac};
}

Results clockNow(Context &, Args &args, int)
{
    checkArgCount(args, 0, 0, "clock");
    DateParts p = localNow();
    return {Value::row({p.year, p.month, p.day, p.hour, p.minute, p.second})};
}

// A date vector [y m d h mi s] (or [y m d]) given as one row.
DateParts partsOfVector(const std::vector<double> &v)
{
    DateParts p;
    // The slots list the members in date vector order. With three elements only the date slots are
    // written and the time keeps the initial values of DateParts; elements after the sixth are
    // ignored.
    double *slot[] = {&p.year, &p.month, &p.day, &p.hour, &p.minute, &p.second};
    for (size_t k = 0; k < v.size() && k < 6; ++k) *slot[k] = v[k];
    return p;
}

// Declared ahead because datenum needs it, while its definition relies on parseDateText further
// down.
std::vector<DateParts> datesOf(const Value &v, const char *fname);

// datenum(y, m, d [, h, mi, s]), datenum([y m d h mi s]) or datenum(text),
// the text in one of the forms datevec reads.
Results datenum(Context &, Args &args, int)
{
    checkArgCount(args, 1, 6, "datenum");
    // Texts yield a column with one day number for each date, whatever the shape of the cell.
    if (args.size() == 1 && (args[0].isChar() || args[0].isCell())) {
        std::vector<DateParts> dates = datesOf(args[0], "datenum");
        Value out = Value::zeros(Dims(dates.size(), 1));
        for (size_t k = 0; k < dates.size(); ++k) out.re()[k] = dayNumber(dates[k]);
        return {out};
    }
    if (args.size() == 1) {
        std::vector<double> v = argDoubles(args, 0, "datenum");
        // A lone number already is a day number and goes back unchanged; only three or six numbers
        // are read as a date vector.
        if (v.size() == 1) return {Value::scalar(v[0])};
        if (v.size() != 3 && v.size() != 6) raise("datenum: a date vector has 3 or 6 elements.");
        return {Value::scalar(dayNumber(partsOfVector(v)))};
    }
    // One argument has been dealt with above, so this rejects exactly two. Four or five are
    // accepted, and the parts left out are simply not set by partsOfVector.
    if (args.size() < 3) raise("datenum: give the year, month and day.");
    std::vector<double> v;
    for (size_t k = 0; k < args.size(); ++k) v.push_back(argScalar(args, k, "datenum"));
    return {Value::scalar(dayNumber(partsOfVector(v)))};
}

const char *const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char *const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The last two digits of a non-negative number, with a leading zero: 7 gives "07" and 126 gives
// "26". Any fraction is cut off, not rounded.
std::string twoDigits(double v)
{
    int n = static_cast<int>(v);
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

// The date format letters: yyyy yy mmmm mmm mm dddd ddd dd d HH MM SS FFF AM PM.
std::string formatDate(double dayNum, const std::string &f)
{
    DateParts p = partsOf(dayNum);
    // One AM or PM anywhere in the format switches every HH to the twelve-hour clock, so this must
    // be known before the first token is written.
    bool twelveHour = f.find("AM") != std::string::npos || f.find("PM") != std::string::npos;
    // Adding 11 before the remainder and 1 after it maps the hours to 1 to 12 instead of 0 to 11:
    // 0 becomes 12, 12 stays 12 and 13 becomes 1.
    double hour = twelveHour ? std::fmod(p.hour + 11, 12) + 1 : p.hour;
    // Index into kWeekdays, 0 for Sunday. Day 1 gives 1 + 5 = 6, a Saturday, and day 2 wraps to 0.
    // fmod keeps the sign of its first operand, so 7 is added and the remainder taken again to
    // keep days before 0 in range: day -10 gives -5, then 2.
    int weekday = static_cast<int>(std::fmod(std::fmod(std::floor(dayNum) + 5, 7) + 7, 7));
    std::string out;
    for (size_t k = 0; k < f.size();) {
        // Matches a token at the current place and, on success, moves k past it. Near the end of
        // the format compare sees a shorter piece, which is unequal, so nothing is read beyond the
        // end.
        auto take = [&](const char *token) {
            size_t n = std::char_traits<char>::length(token);
            if (f.compare(k, n, token) != 0) return false;
            k += n;
            return true;
        };
        std::string month = kMonths[static_cast<int>(p.month) - 1], day = kWeekdays[weekday];
        // Longer tokens must be tried before their own prefixes: with "mm" ahead of "mmm", the
        // format "mmm" would give the month's number followed by a plain m. Case matters as well,
        // mm being the month and MM the minutes. A character that starts no token is copied as it
        // is.
        if (take("yyyy")) out += std::to_string(static_cast<long long>(p.year));
        else if (take("yy")) out += twoDigits(std::fmod(p.year, 100));
        else if (take("mmmm")) out += month;
        else if (take("mmm")) out += month.substr(0, 3);
        else if (take("mm")) out += twoDigits(p.month);
        else if (take("dddd")) out += day;
        else if (take("ddd")) out += day.substr(0, 3);
        else if (take("dd")) out += twoDigits(p.day);
        else if (take("d")) out += day.substr(0, 1);
        else if (take("HH")) out += twoDigits(hour);
        else if (take("MM")) out += twoDigits(p.minute);
        else if (take("SS")) out += twoDigits(std::floor(p.second));
        else if (take("FFF")) {
            int ms = static_cast<int>(std::round((p.second - std::floor(p.second)) * 1000));
            out += std::to_string(ms / 100) + std::to_string(ms / 10 % 10) + std::to_string(ms % 10);
        } else if (take("AM") || take("PM")) out += p.hour < 12 ? "AM" : "PM";
        else out += f[k++];
    }
    return out;
}

// The formats here are spelled with the tokens of formatDate. The T in format 30 is not one of
// them and so appears literally between date and time.
std::string numberedFormat(double n)
{
    switch (static_cast<int>(n)) {
    case 0: return "dd-mmm-yyyy HH:MM:SS";
    case 1: return "dd-mmm-yyyy";
    case 2: return "mm/dd/yy";
    case 13: return "HH:MM:SS";
    case 23: return "mm/dd/yyyy";
    case 29: return "yyyy-mm-dd";
    case 30: return "yyyymmddTHHMMSS";
    case 31: return "yyyy-mm-dd HH:MM:SS";
    default: raise("datestr: the format number must be 0, 1, 2, 13, 23, 29, 30 or 31.");
    }
}

// datestr(D [, format]): D a day number, a vector of them, or a date
// vector; one row of text per date.
Results datestr(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "datestr");
    std::vector<double> v = argDoubles(args, 0, "datestr");
    std::vector<double> days;
    // A row of three or six numbers could be either day numbers or one date, so the values decide.
    // [2024 3 15] is a date, since 2024 is over 31 and 3 is a possible month; [738000 738001
    // 738002] is three day numbers, since its second element is over 12. A column is taken as day
    // numbers.
    bool dateVector = (v.size() == 6 || v.size() == 3) && args[0].rows() == 1 && v[0] > 31 && v[1] >= 1 && v[1] <= 12;
    if (dateVector) days.push_back(dayNumber(partsOfVector(v)));
    else days = v;
    std::string format = "dd-mmm-yyyy HH:MM:SS";
    if (args.size() == 2) format = args[1].isChar() ? args[1].text() : numberedFormat(argScalar(args, 1, "datestr"));
    else if (!days.empty() && std::all_of(days.begin(), days.end(), [](double d) { return d == std::floor(d); }))
        format = "dd-mmm-yyyy";
    std::vector<std::string> rows;
    for (double d : days) {
        // Checked before formatting because formatDate casts the weekday and the calendar parts to
        // integers and uses some as array indexes, which has no meaning for NaN or infinity.
        if (!std::isfinite(d) || std::fabs(d) > 1e8) raise("datestr: the date is out of range.");
        rows.push_back(formatDate(d, format));
    }
    // Rows can differ in length, as "mmmm" writes both May and September, but a char matrix needs
    // equal ones. The longest sets the width and the others are filled with blanks. Storage runs
    // down the columns, so character j of row i is at i + j * rows.
    size_t width = rows.empty() ? 0 : rows[0].size();
    for (const std::string &r : rows) width = std::max(width, r.size());
    Value out = Value::matrix(rows.size(), width, ClassId::Char);
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < width; ++j) out.as<char>()[i + j * rows.size()] = j < rows[i].size() ? rows[i][j] : ' ';
    return {out};
}

// The lengths are compared first, which also keeps std::equal from reading past the end of b.
bool sameLettersIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The texts a date is commonly written as: yyyy-mm-dd, yyyy/mm/dd,
// mm/dd/yyyy or dd-mmm-yyyy, each with an optional HH:MM or HH:MM:SS.
bool parseDateText(const std::string &text, DateParts &p)
{
    char mon[4] = {0};
    double a = 0, b = 0, c = 0, h = 0, mi = 0, sec = 0;
    int used = 0;
    // A failed attempt may have filled some of the parts: each starts afresh.
    auto timeAfter = [&](const char *rest) {
        int n = 0;
        h = mi = sec = 0;
        if (!*rest) return true;
        if (std::sscanf(rest, " %lf:%lf:%lf%n", &h, &mi, &sec, &n) == 3 && !rest[n]) return true;
        h = mi = sec = 0;
        return std::sscanf(rest, " %lf:%lf%n", &h, &mi, &n) == 2 && !rest[n];
    };
    const char *t = text.c_str();
    // The field widths matter for telling the forms apart. "03/15/2024" matches the second pattern
    // as 3, 15 and 20, but leaves "24", which is no time, so the text goes on to the month-first
    // form below. %n is not counted in sscanf's result, hence 3.
    if ((std::sscanf(t, "%4lf-%2lf-%2lf%n", &a, &b, &c, &used) == 3 || std::sscanf(t, "%4lf/%2lf/%2lf%n", &a, &b, &c, &used) == 3) &&
        timeAfter(t + used)) {
        p = {a, b, c, h, mi, sec};
        return true;
    }
    if (std::sscanf(t, "%2lf/%2lf/%4lf%n", &b, &c, &a, &used) == 3 && timeAfter(t + used)) {
        p = {a, b, c, h, mi, sec};
        return true;
    }
    // mon has room for the three letters and the terminator that %3[ writes. Three letters that
    // name no month leave the loop without a match, and the text is refused.
    if (std::sscanf(t, "%2lf-%3[A-Za-z]-%4lf%n", &c, mon, &a, &used) == 3 && timeAfter(t + used)) {
        for (int k = 0; k < 12; ++k)
            if (sameLettersIgnoringCase(std::string(kMonths[k]).substr(0, 3), mon)) {
                p = {a, static_cast<double>(k + 1), c, h, mi, sec};
                return true;
            }
    }
    return false;
}

// The date vectors of datevec's argument: day numbers, a text or a cell
// of texts.
std::vector<DateParts> datesOf(const Value &v, const char *fname)
{
    std::vector<std::string> texts;
    if (v.isChar()) {
        // Each row of a char matrix is a date of its own. Its characters lie a whole column apart,
        // so the row is gathered one by one.
        for (uint64_t i = 0; i < v.rows(); ++i) {
            std::string row;
            for (uint64_t j = 0; j < v.cols(); ++j) row += v.as<char>()[i + j * v.rows()];
            texts.push_back(row);
        }
    } else if (isTextCell(v)) {
        for (uint64_t k = 0; k < v.numel(); ++k) texts.push_back(v.item(k).text());
    } else {
        std::vector<DateParts> out;
        std::vector<double> days = argDoubles({v}, 0, fname);
        for (double d : days) {
            if (!std::isfinite(d) || std::fabs(d) > 1e8) raise(std::string(fname) + ": the date is out of range.");
            out.push_back(partsOf(d));
        }
        return out;
    }
    std::vector<DateParts> out;
    for (std::string &t : texts) {
        // Rows of a char matrix are padded with blanks, which timeAfter would take for an
        // unreadable time. For a text of blanks alone find_last_not_of gives npos, and npos + 1
        // wraps to 0, so the text is emptied and then refused as a date.
        t.erase(t.find_last_not_of(' ') + 1);
        DateParts p;
        if (!parseDateText(t, p))
            raise(std::string(fname) + ": '" + t + "' is not a date of the form yyyy-mm-dd, mm/dd/yyyy or dd-mmm-yyyy (with HH:MM:SS).");
        out.push_back(p);
    }
    return out;
}

// V = datevec(D) gives one row [y m d h mi s] per date; [y, m, d, h, mi, s]
// = datevec(D) gives the parts as columns.
Results datevec(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 1, "datevec");
    std::vector<DateParts> dates = datesOf(args[0], "datevec");
    uint64_t n = dates.size();
    if (nargout <= 1) {
        Value v = Value::zeros(Dims(n, 6));
        for (uint64_t i = 0; i < n; ++i) {
            const DateParts &p = dates[i];
            double parts[] = {p.year, p.month, p.day, p.hour, p.minute, p.second};
            // Element j of date i lies at i + j * n, as matrices are stored column by column.
            for (int j = 0; j < 6; ++j) v.re()[i + j * n] = parts[j];
        }
        return {v};
    }
    Results out;
    // All six columns are built whatever nargout is, and askedResults is given the count to match.
    for (int j = 0; j < 6; ++j) {
        Value c = Value::zeros(Dims(n, 1));
        for (uint64_t i = 0; i < n; ++i) {
            const DateParts &p = dates[i];
            double parts[] = {p.year, p.month, p.day, p.hour, p.minute, p.second};
            c.re()[i] = parts[j];
        }
        out.push_back(c);
    }
    return askedResults(out, nargout);
}

// [n, name] = weekday(D [, 'long']): 1 is Sunday.
Results weekday(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 2, "weekday");
    bool longNames = false;
    if (args.size() == 2) {
        std::string form = argText(args, 1, "weekday");
        if (form != "long" && form != "short") raise("weekday: the form of the names must be 'short' or 'long'.");
        longNames = form == "long";
    }
    std::vector<DateParts> dates = datesOf(args[0], "weekday");
    // Numbers keep the shape of the argument, so a 2-by-2 matrix of days gives a 2-by-2 result;
    // texts give a column, one entry per date.
    Dims dims = args[0].isNumeric() || args[0].isLogical() ? args[0].dims() : Dims(dates.size(), 1);
    Value numbers = Value::zeros(dims);
    std::vector<std::string> names;
    for (size_t k = 0; k < dates.size(); ++k) {
        DateParts day = dates[k];
        // With the time cleared, dayNumber gives a whole day, and a date at noon gets the same
        // weekday as at midnight. The index follows the same rule as in formatDate.
        day.hour = day.minute = day.second = 0;
        int w = static_cast<int>(std::fmod(std::fmod(dayNumber(day) + 5, 7) + 7, 7));
        numbers.re()[k] = w + 1;
        std::string name = kWeekdays[w];
        names.push_back(longNames ? name : name.substr(0, 3));
    }
    // Short names are always three characters, so the text keeps three columns even without dates;
    // long names are padded to the longest one present.
    size_t width = longNames ? 0 : 3;
    for (const std::string &n : names) width = std::max(width, n.size());
    Value text = Value::matrix(names.size(), width, ClassId::Char);
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = 0; j < width; ++j) text.as<char>()[i + j * names.size()] = j < names[i].size() ? names[i][j] : ' ';
    return askedResults({numbers, text}, nargout);
}

// Seconds from the date vector's day 0, kept apart from the time of day
// so that a difference of seconds stays exact to well below a millisecond.
double secondsOf(const double *v, uint64_t stride)
{
    DateParts day{v[0], v[stride], v[2 * stride], 0, 0, 0};
    return dayNumber(day) * 86400.0 + v[3 * stride] * 3600.0 + v[4 * stride] * 60.0 + v[5 * stride];
}

// etime(t1, t0): the seconds from clock vector t0 to t1 (rows of them).
Results etime(Context &, Args &args, int)
{
    checkArgCount(args, 2, 2, "etime");
    Value t1 = argReal(args, 0, "etime"), t0 = argReal(args, 1, "etime");
    // The loop works on the local values through pointers, so both are checked and converted
    // alike. Conversion to double is needed because secondsOf reads the data as doubles, whatever
    // numeric class was passed.
    for (Value *t : {&t1, &t0}) {
        if (t->dims().count != 2 || t->cols() != 6) raise("etime: the times must be clock vectors [y m d h mi s], one per row.");
        *t = convertClass(*t, ClassId::Double);
    }
    if (t1.rows() != t0.rows()) raise("etime: the two arguments must have as many rows.");
    uint64_t n = t1.rows();
    Value out = Value::zeros(Dims(n, 1));
    // The second argument is subtracted from the first, so the result is negative when the first
    // is the earlier one. From 23:59:50 to 00:00:10 on the next day the day part adds 86400,
    // giving 86410 - 86390 = 20.
    for (uint64_t i = 0; i < n; ++i) out.re()[i] = secondsOf(t1.re() + i, n) - secondsOf(t0.re() + i, n);
    return {out};
}

// 2024 is a leap year, 1900 is not, as a century not divisible by 400, and 2000 is.
bool isLeapYear(double y) { return std::fmod(y, 4) == 0 && (std::fmod(y, 100) != 0 || std::fmod(y, 400) == 0); }

// eomday(y, m): the last day of each month; either may be one number.
Results eomday(Context &, Args &args, int)
{
    checkArgCount(args, 2, 2, "eomday");
    Value y = argReal(args, 0, "eomday"), m = argReal(args, 1, "eomday");
    if (y.numel() != 1 && m.numel() != 1 && !(y.dims() == m.dims())) raise("eomday: the years and months must have the same size, or one be a number.");
    // The shape comes from the argument that is not a single number; if both are, the result is
    // one number too. A single number is then reused for every element through index 0.
    const Value &shape = y.numel() == 1 ? m : y;
    Value out = Value::zeros(shape.dims());
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (uint64_t k = 0; k < out.numel(); ++k) {
        double year = y.elementAsDouble(y.numel() == 1 ? 0 : k), month = m.elementAsDouble(m.numel() == 1 ? 0 : k);
        // Written as a negated range so that NaN, for which every comparison is false, is rejected
        // as well. The check must stay ahead of the kDays lookup, which uses the month as an
        // index.
        if (!(month >= 1 && month <= 12) || month != std::floor(month)) raise("eomday: the months must be whole numbers from 1 to 12.");
        if (!std::isfinite(year) || year != std::floor(year)) raise("eomday: the years must be whole numbers.");
        // The condition counts as 1 when true, so February 2024 gives 28 + 1 = 29.
        out.re()[k] = kDays[static_cast<int>(month) - 1] + (month == 2 && isLeapYear(year));
    }
    return {out};
}

// pause(seconds), in short steps; pause with no argument does not wait,
// as there is no key to wait for in a session without a keyboard of its own.
Results pause(Context &, Args &args, int)
{
    checkArgCount(args, 0, 1, "pause");
    // A text argument is accepted and ignored, so such a call returns at once.
    if (args.empty() || args[0].isChar()) return {};
    double s = argScalar(args, 0, "pause");
    // NaN needs its own test, since NaN < 0 is false. Negative infinity is caught here too,
    // leaving only the positive one for the next check.
    if (std::isnan(s) || s < 0) raise("pause: the time must be a non-negative number of seconds.");
    if (std::isinf(s)) raise("pause: an endless pause is not supported.");
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
    return {};
}

}  // namespace

void registerTimeBuiltins()
{
    registerBuiltin("clock", clockNow);
    registerBuiltin("now", [](Context &, Args &args, int) -> Results {
        checkArgCount(args, 0, 0, "now");
        // The day number is built from local time, so it follows the machine's time zone, as clock
        // does.
        return {Value::scalar(dayNumber(localNow()))};
    });
    registerBuiltin("date", [](Context &, Args &args, int) -> Results {
        checkArgCount(args, 0, 0, "date");
        return {Value::string(formatDate(dayNumber(localNow()), "dd-mmm-yyyy"))};
    });
    registerBuiltin("datenum", datenum);
    registerBuiltin("datestr", datestr);
    registerBuiltin("datevec", datevec);
    registerBuiltin("weekday", weekday);
    registerBuiltin("etime", etime);
    registerBuiltin("eomday", eomday);
    registerBuiltin("cputime", [](Context &, Args &args, int) -> Results {
        checkArgCount(args, 0, 0, "cputime");
        // The tick count is made a double before the division, which keeps the fraction of a
        // second.
        return {Value::scalar(static_cast<double>(std::clock()) / CLOCKS_PER_SEC)};
    });
    registerBuiltin("pause", pause, CommandSyntax::Allowed);
}

}  // namespace lang
