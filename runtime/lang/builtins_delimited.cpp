// Numeric text files: dlmread/dlmwrite with a delimiter, csvread/csvwrite
// for commas, readmatrix/writematrix with named options.
#include <algorithm>
#include <cmath>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "number_text.h"
#include "paths.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// The older functions write integers in full and other numbers to five
// significant digits unless told a precision.
constexpr int kShortDigits = 5;
// Fifteen significant digits are the most that a double is sure to preserve from decimal text. At
// seventeen, 0.1 would show as 0.10000000000000001.
constexpr int kFullDigits = 15;

// A delimiter as given: the character itself, an escape such as '\t', or a name.
std::string delimiterText(const std::string &given, const char *fname)
{
    // The first test matches two characters, a backslash and a t; a real tab character is one
    // character and passes at the end. Whatever route is taken, the result is exactly one
    // character, so callers may take element [0]. Empty text is refused.
    if (given == "\\t" || given == "tab") return "\t";
    if (given == "comma") return ",";
    if (given == "space") return " ";
    if (given == "semi") return ";";
    if (given == "bar") return "|";
    if (given.size() != 1) raise(std::string(fname) + ": '" + given + "' is not a delimiter; give one character.");
    return given;
}

uint64_t offsetArg(const Args &args, size_t k, const char *fname)
{
    double v = argScalar(args, k, fname);
    // Written as !(v >= 0) so that NaN is refused too. The upper limit lies below 2^53, where
    // doubles still hold each integer exactly, and leaves ample room in 64 bits for the sums made
    // from offsets.
    if (!(v >= 0) || v != std::floor(v) || v > 1e15) raise(std::string(fname) + ": a row or column offset must be a nonnegative integer.");
    return static_cast<uint64_t>(v);
}

// Rows r0..r1 and columns c0..c1 (zero-based, inclusive) of a matrix.
Value block(const Value &m, uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1)
{
    // The ends are clipped before the sizes are computed, so UINT64_MAX can mean "to the last row
    // or column"; unclipped, r1 - r0 + 1 would wrap to 0 for r0 = 0. For a 4-by-3 matrix read from
    // row 1, r1 becomes 3 and rows 3. The test for no rows keeps rows() - 1 from wrapping on an
    // empty matrix.
    r1 = std::min(r1, m.rows() ? m.rows() - 1 : 0);
    c1 = std::min(c1, m.cols() ? m.cols() - 1 : 0);
    // A start past the last row, or an end before the start, gives no rows instead of an error;
    // columns work alike.
    uint64_t rows = r0 < m.rows() && r0 <= r1 ? r1 - r0 + 1 : 0;
    uint64_t cols = c0 < m.cols() && c0 <= c1 ? c1 - c0 + 1 : 0;
    Value out = Value::zeros(Dims(rows, cols));
    // Storage is by columns: element (i, j) lies at i + j * rows, with each matrix using its own
    // number of rows.
    for (uint64_t j = 0; j < cols; ++j)
        for (uint64_t i = 0; i < rows; ++i) out.re()[i + j * rows] = m.re()[(r0 + i) + (c0 + j) * m.rows()];
    return out;
}

// dlmread(file[, delimiter][, r, c][, range]), offsets from 0; range is
// [r0 c0 r1 c1] and decides alone when given.
Results dlmread(const char *fname, Args &args, char fixedDelimiter)
{
    // rest is the index of the first argument after the file and, where the caller may choose one,
    // the delimiter. The number of arguments beyond it tells the forms apart: one is a range, two
    // are r and c, three are r, c and a range. The delimiter's place must therefore be filled
    // before offsets can follow, and '' fills it without choosing one.
    size_t rest = fixedDelimiter ? 1 : 2;
    checkArgCount(args, 1, rest + 3, fname);
    GridReading how;
    how.delimiter = fixedDelimiter;
    if (!fixedDelimiter && args.size() > 1) {
        std::string d = argText(args, 1, fname);
        if (!d.empty()) how.delimiter = delimiterText(d, fname)[0];
    }
    // The whole grid is parsed first and the wanted part cut out afterwards, so the offsets count
    // rows and columns of the parsed matrix.
    Value m = readGrid(readWholeFile(argPath(args, 0, fname), fname), how, fname);
    if (args.size() == rest + 2) return {block(m, offsetArg(args, rest, fname), offsetArg(args, rest + 1, fname), UINT64_MAX, UINT64_MAX)};
    if (args.size() == rest + 1 || args.size() == rest + 3) {
        // The range is the last argument in both forms. When r and c precede it they are not
        // looked at.
        Value range = toFull(args.back());
        if (!range.isNumeric() || range.numel() != 4) raise(std::string(fname) + ": the range must be [r0 c0 r1 c1].");
        uint64_t at[4];
        for (int k = 0; k < 4; ++k) {
            // offsetArg() takes an argument list, so each number is wrapped in a list of its own
            // to get the same checks as r and c.
            Args one{Value::scalar(range.elementAsDouble(k))};
            at[k] = offsetArg(one, 0, fname);
        }
        return {block(m, at[0], at[1], at[2], at[3])};
    }
    return {m};
}

// The settings for one write, collected from the options and passed to writeMatrix(). The defaults
// are exactly what csvwrite uses; dlmwrite and writematrix change single members.
struct Writing {
    std::string delimiter = ",";
    std::string format;
    int digits = kShortDigits;
    bool append = false;
    std::string newline = "\n";
};

// True when the text holds exactly one printf conversion of a double (%e,
// %f or %g with flags, width and precision, no length letters).
bool isNumberConversion(const std::string &format)
{
    // For '%8.3f' the steps below skip the flags (none), the width 8, the point and the 3, and
    // stop at f, which is accepted. '%d' and '%s' end on a letter that does not take a double, and
    // '%*f' stops at the star, which would need a further argument. A second % is refused even as
    // the literal '%%'. Other text may stand before and after the conversion.
    size_t pct = format.find('%');
    if (pct == std::string::npos || format.find('%', pct + 1) != std::string::npos) return false;
    size_t k = format.find_first_not_of("-+ #0", pct + 1);
    if (k != std::string::npos) k = format.find_first_not_of("0123456789", k);
    if (k != std::string::npos && format[k] == '.') k = format.find_first_not_of("0123456789", k + 1);
    // k is npos when the text ends before a conversion letter, as in '%5', so that must be tested
    // before format[k] is read.
    return k != std::string::npos && std::string("eEfgG").find(format[k]) != std::string::npos;
}

void precisionOption(const Value &v, Writing &w, const char *fname)
{
    // Text sets the format and leaves digits alone; a number sets digits. Seventeen is the upper
    // limit because that many significant digits identify any double.
    if (v.isChar()) {
        w.format = v.text();
        if (!isNumberConversion(w.format))
            raise(std::string(fname) + ": the precision must be a number of digits or one numeric conversion such as '%.6f'.");
        return;
    }
    Args one{v};
    double d = argScalar(one, 0, fname);
    if (!(d >= 1 && d <= 17) || d != std::floor(d)) raise(std::string(fname) + ": the precision must be from 1 to 17 digits.");
    w.digits = static_cast<int>(d);
}

void writeMatrix(const std::string &file, const Value &m, const Writing &w, const char *fname)
{
    Value full = toFull(m);
    std::string text = gridText(full, w.delimiter, w.format, w.digits, fname);
    // gridText() is not told about line ends, so they are exchanged afterwards: with 'pc', "1,2\n"
    // becomes "1,2\r\n".
    if (w.newline != "\n") {
        std::string crlf;
        for (char c : text) crlf += c == '\n' ? w.newline : std::string(1, c);
        text = crlf;
    }
    writeWholeFile(file, text, w.append, fname);
}

// dlmwrite(file, M[, delimiter][, '-append'][, 'delimiter', d,
// 'precision', p, 'newline', 'pc' | 'unix'])
Results dlmwrite(Context &, Args &args, int)
{
    if (args.size() < 2) raise("dlmwrite: not enough arguments.");
    std::string file = argPath(args, 0, "dlmwrite");
    Writing w;
    // The order of the tests matters. '-append' and an option word with something after it are
    // recognised first, so a plain delimiter is what remains, and only directly after the matrix
    // (k == 2). In dlmwrite(f, M, ';', 'precision', 8) the ';' is taken by position and the rest
    // as a pair.
    for (size_t k = 2; k < args.size(); ++k) {
        std::string word = argText(args, k, "dlmwrite");
        if (word == "-append") w.append = true;
        else if (k + 1 < args.size() && (word == "delimiter" || word == "precision" || word == "newline")) {
            if (word == "delimiter") w.delimiter = delimiterText(argText(args, k + 1, "dlmwrite"), "dlmwrite");
            else if (word == "precision") precisionOption(args[k + 1], w, "dlmwrite");
            else {
                std::string nl = argText(args, k + 1, "dlmwrite");
                if (nl != "pc" && nl != "unix") raise("dlmwrite: the newline must be 'pc' or 'unix'.");
                w.newline = nl == "pc" ? "\r\n" : "\n";
            }
            // Steps over the option's value; the loop's own ++k then moves to the next word.
            ++k;
        } else if (k == 2) w.delimiter = delimiterText(word, "dlmwrite");
        else raise("dlmwrite: '" + word + "' is not an option.");
    }
    // Writing comes after all options have been read, so a wrong option raises before the file is
    // touched.
    writeMatrix(file, args[1], w, "dlmwrite");
    return {};
}

Results csvwrite(Context &, Args &args, int)
{
    checkArgCount(args, 2, 2, "csvwrite");
    writeMatrix(argPath(args, 0, "csvwrite"), args[1], Writing{}, "csvwrite");
    return {};
}

// readmatrix(file[, 'Delimiter', d][, 'NumHeaderLines', n]): text fields
// are NaN and the lines before the first number are headers.
Results readmatrix(Context &, Args &args, int)
{
    if (args.empty()) raise("readmatrix: not enough arguments.");
    std::string file = argPath(args, 0, "readmatrix");
    GridReading how;
    how.missing = NAN;
    how.textAsNaN = true;
    // The file name plus whole pairs makes an odd count, so an even one means a name without its
    // value.
    if (args.size() % 2 == 0) raise("readmatrix: options come in name and value pairs.");
    for (size_t k = 1; k + 1 < args.size(); k += 2) {
        std::string name = argText(args, k, "readmatrix");
        if (name == "Delimiter") how.delimiter = delimiterText(argText(args, k + 1, "readmatrix"), "readmatrix")[0];
        else if (name == "NumHeaderLines") how.headerLines = offsetArg(args, k + 1, "readmatrix");
        else raise("readmatrix: '" + name + "' is not an option; use 'Delimiter' or 'NumHeaderLines'.");
    }
    return {readGrid(readWholeFile(file, "readmatrix"), how, "readmatrix")};
}

// writematrix(M, file[, 'Delimiter', d][, 'WriteMode', 'overwrite' | 'append']),
// to fifteen significant digits.
Results writematrix(Context &, Args &args, int)
{
    if (args.size() < 2) raise("writematrix: not enough arguments; give the matrix and the file name.");
    std::string file = argPath(args, 1, "writematrix");
    Writing w;
    w.digits = kFullDigits;
    // Here two arguments come before the pairs, so it is an odd count that is wrong, the reverse
    // of readmatrix.
    if (args.size() % 2) raise("writematrix: options come in name and value pairs.");
    for (size_t k = 2; k + 1 < args.size(); k += 2) {
        std::string name = argText(args, k, "writematrix");
        std::string value = argText(args, k + 1, "writematrix");
        if (name == "Delimiter") w.delimiter = delimiterText(value, "writematrix");
        else if (name == "WriteMode" && (value == "overwrite" || value == "append")) w.append = value == "append";
        else raise("writematrix: '" + name + "' with '" + value + "' is not an option; use 'Delimiter' or 'WriteMode'.");
    }
    writeMatrix(file, args[0], w, "writematrix");
    return {};
}

}  // namespace

void registerDelimitedBuiltins()
{
    // The last argument is the fixed delimiter. 0 lets the caller of dlmread give one, while
    // csvread fixes the comma and so takes its offsets directly after the file name.
    registerBuiltin("dlmread", [](Context &, Args &args, int) { return dlmread("dlmread", args, 0); });
    registerBuiltin("csvread", [](Context &, Args &args, int) { return dlmread("csvread", args, ','); });
    registerBuiltin("dlmwrite", dlmwrite);
    registerBuiltin("csvwrite", csvwrite);
    registerBuiltin("readmatrix", readmatrix);
    registerBuiltin("writematrix", writematrix);
}

}  // namespace lang
