/*
 * Turns values into display text: displayValue gives the form with a name in front, dispText the
 * bare one. Both settle handles, oversized, empty and one-line values before choosing a layout by
 * class and shape, so the order of their tests matters. chooseStyle scans an array once and its
 * NumberStyle is passed to whatever prints the elements, which keeps columns aligned. Items of
 * cells and structs go through briefText, which sums up a nested container instead of entering it,
 * so a listing never recurses.
 */
#include "display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "convert.h"
#include "function_handle.h"

namespace lang {

namespace {

enum class Style { Integer, Fixed, Exponent };

struct NumberStyle {
    Style style = Style::Integer;
    int decimals = 0;
};

std::string printf1(const char *fmt, int decimals, double v)
{
    // Enough for what chooseStyle lets through: fixed and integer styles stay below 1e9, and
    // larger values go to exponent form.
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, decimals, v);
    return buf;
}

std::string specialText(double v)
{
    if (std::isnan(v)) return "NaN";
    return v > 0 ? "Inf" : "-Inf";
}

int significantDigits(const Value &v, const DisplayFormat &fmt)
{
    if (!fmt.longFormat) return 5;
    return v.classId() == ClassId::Single ? 8 : 16;
}

// One style for all the numbers of an array, so that its columns align.
NumberStyle chooseStyle(const Value &v, const DisplayFormat &fmt)
{
    NumberStyle s;
    if (!isFloatClass(v.classId())) return s;
    double maxAbs = 0.0;
    bool allIntegers = true;
    // Sparse arrays are judged by their stored entries, read straight from re() and im().
    uint64_t n = v.isSparse() ? v.jc()[v.cols()] : v.numel();
    auto look = [&](double x) {
        // Infinities and NaN are left out, so [1 2 NaN] still counts as integers.
        if (!std::isfinite(x)) return;
        double a = std::fabs(x);
        maxAbs = std::max(maxAbs, a);
        if (x != std::floor(x)) allIntegers = false;
    };
    for (uint64_t k = 0; k < n; ++k) {
        look(v.isSparse() ? v.re()[k] : v.elementAsDouble(k));
        if (v.isComplex()) look(v.isSparse() ? v.im()[k] : v.imagAsDouble(k));
    }
    int digits = significantDigits(v, fmt);
    // An array that is empty or has no finite element also ends here, with maxAbs still 0.
    if (allIntegers && maxAbs < 1e9) return s;
    // Digits before the point: 123.4 has a logarithm of about 2.09, so 3. Values below 1 count as
    // one digit.
    int intDigits = maxAbs >= 1 ? static_cast<int>(std::floor(std::log10(maxAbs))) + 1 : 1;
    // The largest magnitude decides for the whole array. In the short format 2000000000 comes out
    // as 2.0000e+09.
    if (maxAbs >= 1e5 || (maxAbs > 0 && maxAbs <= 1e-3) || intDigits > digits) {
        s.style = Style::Exponent;
        s.decimals = digits - 1;
        return s;
    }
    s.style = Style::Fixed;
    // The long format splits its digits around the point: a double 123.4 has 16 - 3 = 13 decimals.
    s.decimals = fmt.longFormat ? std::max(1, digits - intDigits) : 4;
    return s;
}

std::string numberText(double v, const NumberStyle &s)
{
    if (!std::isfinite(v)) return specialText(v);
    // Zero is a bare 0 in each style, which also drops the sign of a negative zero.
    switch (s.style) {
    case Style::Integer: return v == 0 ? "0" : printf1("%.*f", 0, v);
    case Style::Fixed: return v == 0 ? "0" : printf1("%.*f", s.decimals, v);
    default: return v == 0 ? "0" : printf1("%.*e", s.decimals, v);
    }
}

std::string integerText(const Value &v, uint64_t k)
{
    char buf[32];
    switch (v.classId()) {
    // A double holds whole numbers exactly only up to 2^53, so the 64-bit classes print from their
    // own type: 9007199254740993 would otherwise end in 2.
    case ClassId::Int64: std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.as<int64_t>()[k])); break;
    case ClassId::UInt64:
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v.as<uint64_t>()[k]));
        break;
    default: std::snprintf(buf, sizeof buf, "%.0f", v.elementAsDouble(k)); break;
    }
    return buf;
}

// Element k as text, complex as "a + bi".
std::string elementText(const Value &v, uint64_t k, const NumberStyle &s)
{
    if (!isFloatClass(v.classId())) return integerText(v, k);
    std::string re = numberText(v.elementAsDouble(k), s);
    if (!v.isComplex()) return re;
    double im = v.imagAsDouble(k);
    // The sign is printed as the operator, so the magnitude is formatted without it: an imaginary
    // part of -2 gives "3 - 2i". signbit also sees a negative zero, and a NaN takes "+" whatever
    // its sign bit.
    std::string mag = numberText(std::fabs(im), s);
    if (std::isnan(im)) mag = "NaN";
    return re + (std::signbit(im) && !std::isnan(im) ? " - " : " + ") + mag + "i";
}

std::string briefText(const Value &v, const DisplayFormat &fmt, bool inCell);

std::string quoted(const Value &v) { return "'" + v.text() + "'"; }

// The short inline form used in struct and cell listings.
std::string briefText(const Value &v, const DisplayFormat &fmt, bool inCell)
{
    // The tests run from special to general, and what none of them takes ends as a size and class
    // in brackets.
    if (v.isFunctionHandle()) return v.handle().text();
    if (v.isChar() && v.rows() == 1 && v.dims().count == 2) return quoted(v);
    if (v.isChar() && v.isEmpty()) return "''";
    if ((v.isNumeric() || v.isLogical()) && v.isScalar() && !v.isSparse()) {
        std::string t = scalarText(v, fmt);
        return inCell ? "[" + t + "]" : t;
    }
    if (v.isDouble() && v.isEmpty() && v.rows() == 0 && v.cols() == 0) return "[]";
    if (v.isCell()) return "{" + v.dims().text() + " cell}";
    // Vectors of up to 10 elements are written out, with spaces for a row and semicolons for a
    // column; inside a cell listing they are only summed up.
    if ((v.isNumeric() || v.isLogical()) && v.isVector() && v.numel() <= 10 && !v.isSparse() && !inCell) {
        NumberStyle s = chooseStyle(v, fmt);
        std::string t = "[";
        for (uint64_t k = 0; k < v.numel(); ++k) {
            if (k) t += v.rows() == 1 ? " " : ";";
            t += elementText(v, k, s);
        }
        return t + "]";
    }
    std::string kind = v.isSparse() ? std::string("sparse ") + v.className() : v.className();
    return "[" + v.dims().text() + " " + kind + "]";
}

// Rows of right-aligned columns for a 2-D page starting at element `base`.
std::string columns(const Value &v, uint64_t base, uint64_t m, uint64_t n, const NumberStyle &s)
{
    // Formatted in full before output, since the padding needs the widest text of the page. With a
    // width of 2, a 7 gets 3 + 2 - 1 = 4 spaces before it.
    std::vector<std::string> cells(m * n);
    size_t width = 0;
    for (uint64_t k = 0; k < m * n; ++k) {
        cells[k] = elementText(v, base + k, s);
        width = std::max(width, cells[k].size());
    }
    std::string out;
    for (uint64_t i = 0; i < m; ++i) {
        for (uint64_t j = 0; j < n; ++j) {
            // Storage runs down the columns, so row i, column j is at i + j * m.
            const std::string &c = cells[i + j * m];
            out += std::string(3 + width - c.size(), ' ') + c;
        }
        out += '\n';
    }
    return out;
}

std::string charRows(const Value &v, uint64_t base, uint64_t m, uint64_t n, bool quote)
{
    std::string out;
    const char *p = v.as<char>();
    for (uint64_t i = 0; i < m; ++i) {
        std::string row;
        for (uint64_t j = 0; j < n; ++j) row += p[base + i + j * m];
        out += quote ? "    '" + row + "'\n" : row + "\n";
    }
    return out;
}

std::string sparseBody(const Value &v, const DisplayFormat &fmt)
{
    NumberStyle s = chooseStyle(v, fmt);
    std::vector<std::string> where, what;
    size_t w1 = 0, w2 = 0;
    // Column c owns the entries from jc()[c] up to jc()[c + 1]; positions are shown counting from
    // 1.
    for (uint64_t c = 0; c < v.cols(); ++c)
        for (uint64_t k = v.jc()[c]; k < v.jc()[c + 1]; ++k) {
            where.push_back("(" + std::to_string(v.ir()[k] + 1) + "," + std::to_string(c + 1) + ")");
            std::string t = numberText(v.re()[k], s);
            if (v.isComplex()) {
                double im = v.im()[k];
                t += (std::signbit(im) ? " - " : " + ") + numberText(std::fabs(im), s) + "i";
            }
            what.push_back(t);
            w1 = std::max(w1, where.back().size());
            w2 = std::max(w2, what.back().size());
        }
    std::string out;
    for (size_t k = 0; k < where.size(); ++k)
        out += "   " + where[k] + std::string(w1 - where[k].size() + 3 + w2 - what[k].size(), ' ') + what[k] + "\n";
    return out;
}

std::string structFields(const Value &v, uint64_t record, const DisplayFormat &fmt)
{
    size_t width = 0;
    for (const std::string &f : v.fieldNames()) width = std::max(width, f.size());
    std::string out;
    for (size_t f = 0; f < v.fieldNames().size(); ++f) {
        const std::string &name = v.fieldNames()[f];
        out += std::string(4 + width - name.size(), ' ') + name + ": " +
               briefText(v.field(record, static_cast<int>(f)), fmt, false) + "\n";
    }
    return out;
}

std::string cellBody(const Value &v, const DisplayFormat &fmt)
{
    uint64_t m = v.rows(), n = v.cols();
    std::vector<std::string> cells(m * n);
    std::vector<size_t> width(n, 0);
    for (uint64_t j = 0; j < n; ++j)
        for (uint64_t i = 0; i < m; ++i) {
            std::string t = briefText(v.item(i + j * m), fmt, true);
            cells[i + j * m] = "{" + t + "}";
            width[j] = std::max(width[j], cells[i + j * m].size());
        }
    std::string out;
    for (uint64_t i = 0; i < m; ++i) {
        std::string line = "   ";
        for (uint64_t j = 0; j < n; ++j) {
            const std::string &c = cells[i + j * m];
            // Cells have a width per column and are padded on the right; the last one is not,
            // which leaves no trailing spaces.
            line += " " + c + (j + 1 < n ? std::string(width[j] - c.size() + 3, ' ') : "");
        }
        out += line + "\n";
    }
    return out;
}

bool isInline(const Value &v)
{
    // Comes first, so an empty cell, struct or sparse matrix counts as inline despite the next
    // test.
    if (v.isEmpty()) return true;
    if (v.isSparse() || v.isStruct() || v.isCell()) return false;
    if (v.isChar()) return v.rows() == 1 && v.dims().count == 2;
    return v.isScalar();
}

std::string emptyText(const Value &v)
{
    if (v.isChar() && v.rows() == 0 && v.cols() == 0) return "''";
    if (v.isCell()) return "{}(" + v.dims().text() + ")";
    if (v.isStruct()) return v.dims().text() + " struct array with no records";
    std::string cls = v.isDouble() ? "" : std::string(" ") + v.className();
    return "[](" + v.dims().text() + cls + ")";
}

// The body below "name =": a page per 2-D slice of an N-D array.
std::string body(const std::string &name, const Value &v, const DisplayFormat &fmt)
{
    if (v.isSparse()) return sparseBody(v, fmt);
    if (v.isStruct()) {
        if (v.numel() == 1) return "  struct with fields:\n\n" + structFields(v, 0, fmt);
        std::string out = "  " + v.dims().text() + " struct array with fields:\n\n";
        for (const std::string &f : v.fieldNames()) out += "    " + f + "\n";
        return out;
    }
    if (v.dims().count > 2) {
        std::string out;
        uint64_t m = v.rows(), n = v.dims()[1], page = m * n, pages = page != 0 ? v.numel() / page : 0;
        // Chosen over the whole array, so the pages share one style.
        NumberStyle s = chooseStyle(v, fmt);
        for (uint64_t p = 0; p < pages; ++p) {
            std::string sub;
            // Peels the page number into subscripts, the third dimension fastest: for 2 by 2 by 3
            // by 2, p = 4 gives 4 % 3 + 1 = 2, then 1 % 2 + 1 = 2, so (:,:,2,2).
            uint64_t rest = p;
            for (int d = 2; d < v.dims().count; ++d) {
                sub += "," + std::to_string(rest % v.dims().size[d] + 1);
                rest /= v.dims().size[d];
            }
            out += (p ? "\n" : "") + name + "(:,:" + sub + ") =\n\n";
            if (v.isCell()) {
                out += "   (page of a cell array)\n";
                continue;
            }
            out += v.isChar() ? charRows(v, p * m * n, m, n, true) : columns(v, p * m * n, m, n, s);
        }
        return out;
    }
    if (v.isCell()) return "  " + v.dims().text() + " cell array\n\n" + cellBody(v, fmt);
    if (v.isChar()) return charRows(v, 0, v.rows(), v.cols(), true);
    return columns(v, 0, v.rows(), v.cols(), chooseStyle(v, fmt));
}

}  // namespace

std::string scalarText(const Value &v, const DisplayFormat &fmt)
{
    if (v.isChar()) return quoted(v);
    // elementText reads by position, so a sparse scalar is made full first.
    Value f = toFull(v);
    return elementText(f, 0, chooseStyle(f, fmt));
}

// Beyond this many elements a display would flood the window for minutes.
constexpr uint64_t kMaxShown = 100000;

std::string displayValue(const std::string &name, const Value &v, const DisplayFormat &fmt)
{
    if (v.isFunctionHandle()) return name + " = " + v.handle().text() + "\n";
    // numel counts the zeros of a sparse matrix too, so sparse values are exempt and their stored
    // entries are listed whatever their number.
    if (v.numel() > kMaxShown && !v.isSparse())
        return name + " = " + briefText(v, fmt, false) + " (too large to show; index a part of it)\n";
    if (v.isSparse() && v.jc()[v.cols()] == 0)
        return name + " = All zero sparse: " + v.dims().text() + "\n\n";
    if (isInline(v)) {
        if (v.isEmpty()) return name + " = " + emptyText(v) + "\n";
        return name + " = " + scalarText(v, fmt) + "\n";
    }
    std::string text = body(name, v, fmt);
    // The pages of body already carry their own "name(:,:,k) =" headings, so no other is put on
    // top.
    if (v.dims().count > 2 && !v.isStruct() && !v.isSparse()) return text + "\n";
    return name + " =\n\n" + text + "\n";
}

std::string dispText(const Value &v, const DisplayFormat &fmt)
{
    if (v.isFunctionHandle()) return v.handle().text() + "\n";
    if (v.numel() > kMaxShown && !v.isSparse()) return briefText(v, fmt, false) + "\n";
    if (v.isEmpty() && !v.isStruct()) return "";
    // Text comes out without quotes here, unlike in displayValue.
    if (v.isChar() && v.dims().count == 2) return charRows(v, 0, v.rows(), v.cols(), false);
    if (v.isStruct() && v.numel() == 1) return structFields(v, 0, fmt);
    if (isInline(v)) return scalarText(v, fmt) + "\n";
    if (v.isSparse()) return sparseBody(v, fmt);
    if (v.isCell()) return cellBody(v, fmt);
    // The page headings need a name and there is none here, so "ans" stands in.
    if (v.dims().count > 2 || v.isStruct()) return body("ans", v, fmt);
    return columns(v, 0, v.rows(), v.cols(), chooseStyle(v, fmt));
}

}  // namespace lang
