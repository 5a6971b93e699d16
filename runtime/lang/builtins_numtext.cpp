// Numbers as text and back: mat2str, str2num, and whole numbers in binary,
// hexadecimal or any base up to 36.
#include <cctype>
#include <cmath>
#include <cstdio>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "number_literals.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Non-finite values are spelled here because printf would write them as nan and inf. The g format
// drops trailing zeros, so 0.5 at 15 digits is "0.5". Even at 40 digits, the most mat2str passes,
// sign, point and exponent still fit in the buffer.
std::string numberText(double v, int digits)
{
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

std::string elementText(const Value &v, uint64_t k, int digits)
{
    // Logical elements become words, so the digit count plays no part for them.
    if (v.isLogical()) return v.elementAsDouble(k) ? "true" : "false";
    std::string t = numberText(v.elementAsDouble(k), digits);
    if (v.isComplex()) {
        double im = v.imagAsDouble(k);
        // The sign is written apart from the magnitude because a complex literal needs one between
        // its parts. The signbit test keeps the minus of a negative zero, which im < 0 misses, and
        // a NaN gets "+" whatever its sign bit. So 3 and -2 give "3-2i".
        t += (im < 0 || (std::signbit(im) && !std::isnan(im)) ? "-" : "+") + numberText(std::fabs(im), digits) + "i";
    }
    return t;
}

// mat2str(A [, digits]): text that evaluates back to A.
Results mat2str(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "mat2str");
    Value v = argNumeric(args, 0, "mat2str");
    if (v.dims().count > 2) raise("mat2str: the argument must be a 2-D matrix.");
    // The cast drops a fraction, so 4.7 asks for 4 digits.
    int digits = args.size() == 2 ? static_cast<int>(argScalar(args, 1, "mat2str")) : 15;
    if (digits < 1 || digits > 40) raise("mat2str: the precision must be 1 to 40 digits.");
    uint64_t m = v.rows(), n = v.cols();
    if (v.isChar()) {
        // A single row is a plain quoted text. Any other row count gets brackets, with one quoted
        // text per row: rows ab and cd give ['ab';'cd'], and no rows give [].
        std::string out = m == 1 ? "" : "[";
        for (uint64_t i = 0; i < m; ++i) {
            std::string row;
            for (uint64_t j = 0; j < n; ++j) {
                // Elements are stored column by column, so row i, column j lies at i + j * m.
                char c = v.as<char>()[i + j * m];
                // A quote inside the text is doubled so that it doesn't end the literal: it's
                // becomes 'it''s'.
                row += c == '\'' ? std::string("''") : std::string(1, c);
            }
            out += (i ? ";" : "") + ("'" + row + "'");
        }
        return {Value::string(m == 1 ? out : out + "]")};
    }
    // An empty matrix has no elements to write, and [] would lose its shape, so 0 by 3 becomes
    // zeros(0,3).
    if (v.isEmpty()) return {Value::string("zeros(" + std::to_string(m) + "," + std::to_string(n) + ")")};
    std::string out;
    // The separator goes before an element: a space within a row, a semicolon at the start of each
    // later row, nothing before the first. A 2 by 2 matrix reads "1 2;3 4" until the brackets are
    // added.
    for (uint64_t i = 0; i < m; ++i)
        for (uint64_t j = 0; j < n; ++j) out += (j ? " " : i ? ";" : "") + elementText(v, i + j * m, digits);
    if (v.numel() != 1) out = "[" + out + "]";
    // A bare number literal is a double, so integer and single values are wrapped in a call of
    // their class to keep it. Doubles and logicals need no wrapper.
    if (isIntegerClass(v.classId()) || v.classId() == ClassId::Single) out = std::string(v.className()) + "(" + out + ")";
    return {Value::string(out)};
}

// [x, ok] = str2num(text): numbers, Inf, NaN, pi, complex literals and the
// matrix brackets only; nothing in the text is run as a command.
Results str2num(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 1, "str2num");
    const Value &t = args[0];
    if (!t.isChar()) raise("str2num: the argument must be text.");
    std::string text;
    // Each row of the char matrix is closed with a semicolon, so rows of text become rows of the
    // matrix: '1 2' over '3 4' is parsed as "1 2;3 4;".
    for (uint64_t i = 0; i < t.rows(); ++i) {
        for (uint64_t j = 0; j < t.cols(); ++j) text += t.as<char>()[i + j * t.rows()];
        text += ';';
    }
    Value v;
    bool ok = parseNumberText(text, v);
    // Text that can't be parsed raises no error; x is then a default Value and ok is false.
    return askedResults({ok ? v : Value(), Value::logical(ok)}, nargout);
}

// Returns d unchanged once it is known to convert exactly to uint64_t. The negated comparison also
// refuses NaN, and the upper limit, 2^53, refuses infinity.
double wholeNumber(double d, const char *fname)
{
    if (!(d >= 0) || d != std::floor(d) || d > 9007199254740992.0)
        raise(std::string(fname) + ": the numbers must be non-negative integers up to flintmax.");
    return d;
}

// Rows of digits in a base from 2 to 36, padded with zeros to one width
// (at least `minWidth`).
Value digitRows(const std::vector<double> &numbers, unsigned base, size_t minWidth, const char *fname)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<std::string> rows;
    // The width starts at 1 or more and grows to the longest number, so minWidth never cuts digits
    // off.
    size_t width = std::max<size_t>(minWidth, 1);
    for (double d : numbers) {
        auto n = static_cast<uint64_t>(wholeNumber(d, fname));
        std::string s;
        // Remainders come out lowest digit first, so each is put in front: 10 in base 2 yields 0,
        // 1, 0, 1 and reads "1010". The test comes last so that 0 still gives one digit.
        do {
            s.insert(s.begin(), digits[n % base]);
            n /= base;
        } while (n);
        width = std::max(width, s.size());
        rows.push_back(s);
    }
    // With no numbers the result is 0 by 0, whatever width was asked for.
    Value out = Value::matrix(rows.size(), rows.empty() ? 0 : width, ClassId::Char);
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < width; ++j) {
            // Shorter numbers are aligned right: "101" in a width of 5 has a pad of 2 and becomes
            // "00101".
            size_t pad = width - rows[i].size();
            out.as<char>()[i + j * rows.size()] = j < pad ? '0' : rows[i][j - pad];
        }
    return out;
}

// The base argument of dec2base and base2dec, at args[1].
unsigned baseArgument(const Args &args, const char *fname)
{
    double b = argScalar(args, 1, fname);
    // Written as a negated range so that NaN is refused too.
    if (!(b >= 2 && b <= 36) || b != std::floor(b)) raise(std::string(fname) + ": the base must be a whole number from 2 to 36.");
    return static_cast<unsigned>(b);
}

// dec2bin(d [, width]) and the like for a fixed base; dec2base(d, base
// [, width]) when base is 0.
void toDigits(const char *name, unsigned fixedBase)
{
    // The lambda keeps the name pointer, not a copy of the text, so name must outlive the
    // registration; the string literals passed below do.
    registerBuiltin(name, [name, fixedBase](Context &, Args &args, int) -> Results {
        // This is both the position of the optional width and the number of required arguments: 1
        // for dec2bin(d, width), 2 for dec2base(d, base, width).
        size_t widthAt = fixedBase ? 1 : 2;
        checkArgCount(args, widthAt, widthAt + 1, name);
        std::vector<double> numbers = argDoubles(args, 0, name);
        unsigned base = fixedBase ? fixedBase : baseArgument(args, name);
        double width = args.size() > widthAt ? argScalar(args, widthAt, name) : 0;
        if (width < 0 || width > 64 || width != std::floor(width)) raise(std::string(name) + ": the width must be 0 to 64.");
        return {digitRows(numbers, base, static_cast<size_t>(width), name)};
    });
}

// Letters of either case count from 10, so 'f' and 'F' are both 15. Other characters give 99,
// above every allowed base, so the caller's one comparison rejects them as well as digits too
// large for the base.
int digitValue(char c)
{
    if (std::isdigit(static_cast<unsigned char>(c))) return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
}

// One number per row of a char matrix or per text of a cell; blanks are
// skipped.  A base of 0 is base2dec's: the base is the second argument.
void fromDigits(const char *name, unsigned fixedBase)
{
    registerBuiltin(name, [name, fixedBase](Context &, Args &args, int) -> Results {
        checkArgCount(args, fixedBase ? 1 : 2, fixedBase ? 1 : 2, name);
        unsigned base = fixedBase ? fixedBase : baseArgument(args, name);
        std::vector<std::string> rows;
        const Value &v = args[0];
        if (isTextCell(v)) {
            for (uint64_t k = 0; k < v.numel(); ++k) rows.push_back(v.item(k).text());
        } else if (v.isChar()) {
            for (uint64_t i = 0; i < v.rows(); ++i) {
                std::string r;
                for (uint64_t j = 0; j < v.cols(); ++j) r += v.as<char>()[i + j * v.rows()];
                rows.push_back(r);
            }
        } else {
            raise(std::string(name) + ": the argument must be text or a cell of texts.");
        }
        // The result is a column with one number for each text, whatever the shape of the cell.
        Value out = Value::matrix(rows.size(), 1);
        for (size_t i = 0; i < rows.size(); ++i) {
            // Each digit shifts what came before by one place: "1A" in base 16 goes 1, then 1 * 16
            // + 10 = 26. The sum is a double, so values above 2^53 may be rounded.
            double n = 0;
            for (char c : rows[i]) {
                // Skipping blanks lets rows of a char matrix be padded to a common width.
                if (c == ' ') continue;
                int d = digitValue(c);
                if (d >= static_cast<int>(base))
                    raise(std::string(name) + ": '" + rows[i] + "' is not a number in base " + std::to_string(base) + ".");
                n = n * base + d;
            }
            out.re()[i] = n;
        }
        return {out};
    });
}

}  // namespace

void registerNumberTextBuiltins()
{
    registerBuiltin("mat2str", mat2str);
    registerBuiltin("str2num", str2num);
    toDigits("dec2bin", 2);
    toDigits("dec2hex", 16);
    fromDigits("bin2dec", 2);
    fromDigits("hex2dec", 16);
    toDigits("dec2base", 0);
    fromDigits("base2dec", 0);
}

}  // namespace lang
