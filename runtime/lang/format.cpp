/*
 * Renders values through printf-style formats. formatValues resolves escapes, flattens all
 * arguments into one list of items, and runs the format over that list repeatedly until the items
 * are used up. readDirective parses each conversion and may itself take items for `*` widths, so
 * both advance the same `next` index; convert then prints one item through snprintf. numberToText
 * stands apart and shares only the snprintf helpers.
 */
#include "format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "convert.h"
#include "error.h"

namespace lang {

namespace {

struct Item {
    bool isText = false;
    std::string text;
    double number = 0;
};

// Text stays one item while numeric arrays are split: ('ab', [1 2]) gives three items. Text
// carries the number 0, which is what a `*` reads from it.
std::vector<Item> flatten(const std::vector<Value> &args)
{
    std::vector<Item> items;
    for (const Value &a : args) {
        if (a.isChar()) {
            items.push_back({true, a.text(), 0});
            continue;
        }
        if (a.isCell() || a.isStruct())
            raise(std::string("Formatting a ") + a.className() + " value is not supported; pass its contents.");
        Value f = toFull(a);
        for (uint64_t k = 0; k < f.numel(); ++k) items.push_back({false, "", f.elementAsDouble(k)});
    }
    return items;
}

// A width or precision of -1 means not given, and head leaves it out.
struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conv = 0;
};

// Widths and precisions are honoured up to this; past it a format is
// refused rather than cut short without a word.
constexpr int kMaxFieldWidth = 1 << 20;

// The whole of what one conversion prints, however long.
template <typename T> std::string printed(const std::string &fmt, T v)
{
    // The first call only measures and the second writes. The extra byte is the terminator that
    // std::string keeps past its end.
    int n = std::snprintf(nullptr, 0, fmt.c_str(), v);
    std::string out(n > 0 ? n : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, fmt.c_str(), v);
    return out;
}

// The conversion letter in fmt must suit the argument type of the helper used, because snprintf
// cannot check it: a floating letter here, an `ll` integer one or `s` in the next two.
std::string cformat(const std::string &fmt, double v) { return printed(fmt, v); }
std::string cformatInt(const std::string &fmt, long long v) { return printed(fmt, v); }
std::string cformatText(const std::string &fmt, const std::string &v) { return printed(fmt, v.c_str()); }

[[noreturn]] void tooWide(double v)
{
    raise("A field width or precision of " + printed("%.15g", v) + " in a format is too large (at most " +
          std::to_string(kMaxFieldWidth) + ").");
}

std::string head(const Directive &s)
{
    std::string f = "%" + s.flags;
    if (s.width >= 0) f += std::to_string(s.width);
    if (s.precision >= 0) f += "." + std::to_string(s.precision);
    return f;
}

std::string shortest(double v)
{
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    return cformat("%g", v);
}

std::string convert(const Directive &s, const Item &item)
{
    char c = s.conv;
    // A number given to %s or %c is a character code, as char() would take
    // it; only a number that is no code at all prints as a number.
    if (c == 's' || c == 'c') {
        if (item.isText) return cformatText(head(s) + "s", item.text);
        double v = item.number;
        // 65 prints as "A", while 65.5 is no character code and prints as 6.550000e+01.
        if (v == std::floor(v) && v >= 0 && v < 256) return cformatText(head(s) + "s", std::string(1, static_cast<char>(v)));
        return cformatText(head(s) + "s", std::isfinite(v) ? cformat("%e", v) : shortest(v));
    }
    // Text given to a numeric conversion prints whole, so %d with 'ab' gives "ab".
    if (item.isText) return cformatText(head(s) + "s", item.text);
    double v = item.number;
    if (!std::isfinite(v)) {
        Directive t = s;
        // As a string precision it would cut the word: %.1f would print "I" for Inf.
        t.precision = -1;
        return cformatText(head(t) + "s", shortest(v));
    }
    if (c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o') {
        // A value that %d cannot show exactly switches to %e, so 2.5 prints as 2.500000e+00. The
        // bound lies just below 2^63, so the cast further down cannot overflow.
        if (v != std::floor(v) || std::fabs(v) >= 9.2e18) {
            Directive t = s;
            return cformat(head(t) + "e", v);
        }
        // %u prints as signed, so -1 stays -1.
        char conv = c == 'i' || c == 'u' ? 'd' : c;
        return cformatInt(head(s) + "ll" + conv, static_cast<long long>(v));
    }
    return cformat(head(s) + c, v);
}

// Reads a conversion at text[p] (just after '%'); false when it is not one.
bool readDirective(const std::string &f, size_t &p, Directive &s, std::vector<Item> &items, size_t &next, bool &starMissing)
{
    while (p < f.size() && std::string("-+ 0#").find(f[p]) != std::string::npos) s.flags += f[p++];
    auto number = [&](int &out) {
        if (p < f.size() && f[p] == '*') {
            ++p;
            if (next < items.size()) {
                double v = items[next++].number;
                if (std::fabs(v) > kMaxFieldWidth) tooWide(v);
                out = std::isnan(v) ? 0 : static_cast<int>(v);
            }
            else starMissing = true;
            return;
        }
        // Starting at -1 tells no digits from an explicit 0. Counting in a double lets a very long
        // run of digits reach the limit check without overflowing an int.
        double v = -1;
        while (p < f.size() && std::isdigit(static_cast<unsigned char>(f[p]))) v = (v < 0 ? 0 : v * 10) + (f[p++] - '0');
        if (v > kMaxFieldWidth) tooWide(v);
        out = static_cast<int>(v);
    };
    number(s.width);
    if (p < f.size() && f[p] == '.') {
        ++p;
        number(s.precision);
        // A point with no digits means precision 0, as in C.
        if (s.precision < 0) s.precision = 0;
    }
    while (p < f.size() && (f[p] == 'l' || f[p] == 'h')) ++p;
    if (p >= f.size()) return false;
    s.conv = f[p];
    // p is left on the offending character, so the caller copies what was read so far as plain
    // text and carries on from there.
    if (std::string("diuoxXfFeEgGcs").find(s.conv) == std::string::npos) return false;
    ++p;
    return true;
}

}  // namespace

std::string unescape(const std::string &t)
{
    std::string out;
    for (size_t k = 0; k < t.size(); ++k) {
        if (t[k] != '\\' || k + 1 >= t.size()) {
            out += t[k];
            continue;
        }
        char c = t[++k];
        switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        // An unknown escape keeps its backslash: \q stays \q.
        default: out += '\\'; out += c; break;
        }
    }
    return out;
}

std::string formatValues(const std::string &format, const std::vector<Value> &args)
{
    std::string f = unescape(format);
    std::vector<Item> items = flatten(args);
    std::string out;
    size_t next = 0;
    for (int pass = 0;; ++pass) {
        bool converted = false;
        for (size_t p = 0; p < f.size();) {
            if (f[p] != '%') {
                out += f[p++];
                continue;
            }
            if (p + 1 < f.size() && f[p + 1] == '%') {
                out += '%';
                p += 2;
                continue;
            }
            size_t q = p + 1;
            Directive s;
            bool starMissing = false;
            size_t before = next;
            if (!readDirective(f, q, s, items, next, starMissing)) {
                out += f.substr(p, q - p);
                p = q;
                continue;
            }
            // Output stops at the first conversion left without an item: "%d, %d;" with 1, 2, 3
            // gives "1, 2;3, ".
            if (next >= items.size() && !items.empty()) {
                next = before;
                if (pass > 0 || next > 0) return out;
            }
            converted = true;
            // With no arguments at all, conversions print nothing and the text around them stays:
            // "a%db" gives "ab".
            if (starMissing || next >= items.size()) {
                p = q;
                continue;
            }
            out += convert(s, items[next++]);
            p = q;
        }
        // A pass that converts nothing would use up no items and repeat forever, so plain text
        // prints once whatever the arguments. Output beyond 64 MiB also ends the passes.
        if (!converted || next >= items.size() || out.size() > (64u << 20)) break;
    }
    return out;
}

std::string numberToText(double v, int precision)
{
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    // Whole numbers below 1e15 print in full, whatever precision was asked for.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return cformatInt("%lld", static_cast<long long>(v));
    if (precision <= 0) {
        double a = std::fabs(v);
        int digits = a > 0 ? static_cast<int>(std::floor(std::log10(a))) : 0;
        // Significant digits grow with the integer part to keep about four decimals: 123.456789
        // gets 2 + 5 = 7 and prints as 123.4568. Values below 1 get 5.
        precision = std::max(digits, 0) + 5;
        if (precision > 16) precision = 16;
    }
    precision = std::min(precision, 40);
    return cformat("%." + std::to_string(precision) + "g", v);
}

}  // namespace lang
