// Printing, text formatting and text comparison.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "display.h"
#include "file_table.h"
#include "format.h"
#include "interpreter.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Turns values into text for printing, and compares and edits texts for the language's builtins.
// The printing and formatting functions read their arguments, build a complete string through
// formatValues, numberToText or dispText, and only then write or return it. num2str goes through
// numberRows for aligned rows and rowsToChar for the final char array. Comparison comes in two
// kinds: sameText for the strcmp family, and equalValues for isequal, which walks nested cells and
// structs through a list of pending pairs. Each registered builtin takes a list of arguments and
// returns a list of results.
Results disp(Context &ctx, Args &args, int)
{
    checkArgCount(args, 1, 1, "disp");
    ctx.print(dispText(args[0], ctx.interpreter().format()));
    return {};
}

// fprintf([fid,] format, values...): 1 is the command window, 2 standard
// error and any other an identifier from fopen.
Results fprintfText(Context &ctx, Args &args, int nargout)
{
    if (args.empty()) raise("fprintf: not enough arguments.");
    size_t first = 0;
    double fid = 1;
    // The format is always text, so a first argument that is not char can only be the identifier,
    // and the format then comes second.
    if (!args[0].isChar()) {
        fid = argScalar(args, 0, "fprintf");
        first = 1;
    }
    std::string fmt = argText(args, first, "fprintf");
    std::string text = formatValues(fmt, Args(args.begin() + first + 1, args.end()));
    writeTo(ctx, fid, text, "fprintf");
    // The number of bytes is returned only on request, so a plain fprintf statement leaves no
    // result behind.
    if (nargout > 0) return {Value::scalar(static_cast<double>(text.size()))};
    return {};
}

// Uses the same formatValues as fprintf, so both give the same text for the same format and
// values.
Results sprintfText(Context &, Args &args, int)
{
    std::string fmt = argText(args, 0, "sprintf");
    return {Value::string(formatValues(fmt, Args(args.begin() + 1, args.end())))};
}

// Removes the blanks shared by the rows on the left, keeping the columns aligned: '   1' and '
// 10' become ' 1' and '10'.
std::vector<std::string> withoutCommonIndent(std::vector<std::string> rows)
{
    size_t indent = std::string::npos;
    // A row of blanks only gives npos, the largest value, so min ignores it. If the result is
    // still npos, no row has anything to align and they stay as they are.
    for (const std::string &r : rows) indent = std::min(indent, r.find_first_not_of(' '));
    if (indent == std::string::npos) return rows;
    for (std::string &r : rows) r.erase(0, indent);
    return rows;
}

// With a format only the real part is written. Otherwise a complex number becomes real part, sign,
// imaginary part and i, as in 3-2i.
std::string elementText(const Value &v, uint64_t k, int precision, const std::string &format)
{
    if (!format.empty()) return formatValues(format, {Value::scalar(v.elementAsDouble(k))});
    std::string t = numberToText(v.elementAsDouble(k), precision);
    if (v.isComplex()) {
        double im = v.imagAsDouble(k);
        // The sign is written separately and fabs removes it from the number, so a negative part
        // does not show it twice.
        t += (im < 0 ? "-" : "+") + numberToText(std::fabs(im), precision) + "i";
    }
    return t;
}

// Every column as wide as the widest element, right-aligned and two
// blanks apart, so that a matrix reads as a table; a format of the
// caller's own is applied as it stands.
std::vector<std::string> numberRows(const Value &v, int precision, const std::string &format)
{
    // Dimensions beyond the second are laid out as further columns: a 2x3x2 array gives 2 rows of
    // 6. The inner test avoids dividing by zero when there are no rows.
    uint64_t m = v.rows(), n = v.numel() / (m ? m : 1);
    std::vector<std::string> texts(v.numel());
    size_t width = 0;
    // The width has to be known before the first row is put together, so the elements are turned
    // into text in a pass of their own.
    for (uint64_t k = 0; k < v.numel(); ++k) {
        texts[k] = elementText(v, k, precision, format);
        width = std::max(width, texts[k].size());
    }
    std::vector<std::string> rows;
    for (uint64_t i = 0; i < m; ++i) {
        std::string row;
        for (uint64_t j = 0; j < n; ++j) {
            const std::string &t = texts[i + j * m];
            if (!format.empty()) row += t;
            else row += std::string(2 + width - t.size(), ' ') + t;
        }
        rows.push_back(row);
    }
    // For [1 10; 100 2] the width is 3 and the rows start with 4 and 2 blanks; removing the shared
    // 2 leaves '  1   10' and '100    2'.
    return format.empty() ? withoutCommonIndent(rows) : rows;
}

// Several rows make a char matrix, whose rows must be equally long, so shorter ones get blanks on
// the left: '7' and '10' become ' 7' and '10'.
Value rowsToChar(const std::vector<std::string> &rows)
{
    if (rows.size() == 1) return Value::string(rows[0]);
    size_t w = 0;
    for (const std::string &r : rows) w = std::max(w, r.size());
    Value out = Value::matrix(rows.size(), w, ClassId::Char);
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < w; ++j) {
            size_t pad = w - rows[i].size();
            // Char matrices are stored column by column, hence i + j * rows; the first pad columns
            // of a row are its blanks.
            out.as<char>()[i + j * rows.size()] = j < pad ? ' ' : rows[i][j - pad];
        }
    return out;
}

Results num2str(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "num2str");
    // The conversion comes first because the elements are then read one after another by position,
    // zeros included.
    Value v = toFull(args[0]);
    if (v.isChar()) return {v};
    if (!(v.isNumeric() || v.isLogical())) raise(std::string("num2str: a ") + v.className() + " value has no text form.");
    int precision = 0;
    std::string format;
    if (args.size() == 2) {
        // A char second argument is a format, any other a precision. Precision stays 0 when none
        // is given.
        if (args[1].isChar()) format = args[1].text();
        else precision = static_cast<int>(argScalar(args, 1, "num2str"));
    }
    if (v.isEmpty()) return {Value::string("")};
    return {rowsToChar(numberRows(v, precision, format))};
}

// Marks a comparison in full, and as npos it also makes substr take the whole text, so sameText
// needs no separate path for it.
constexpr size_t kWholeText = std::string::npos;

// Texts equal in full, or in their first `prefix` characters (a text
// shorter than that must then be the same text).
bool sameText(const Value &a, const Value &b, bool ignoreCase, size_t prefix)
{
    // Values that are not char are unequal to anything and raise no error, even when both are the
    // same number.
    if (!a.isChar() || !b.isChar()) return false;
    // A full comparison needs the same dimensions, so a row and a column of the same letters
    // differ, and so do empties of different shape. By prefix, shape matters only in that each
    // must be a vector or empty.
    if (prefix == kWholeText ? !(a.dims() == b.dims()) : !(a.isVector() || a.isEmpty()) || !(b.isVector() || b.isEmpty()))
        return false;
    // substr stops at the end of a shorter text: 'ab' and 'abc' are equal for a length of 2 and
    // differ for 3. A length of 0 makes any two accepted texts equal.
    std::string x = a.text().substr(0, prefix), y = b.text().substr(0, prefix);
    if (ignoreCase) {
        std::transform(x.begin(), x.end(), x.begin(), [](unsigned char c) { return std::tolower(c); });
        std::transform(y.begin(), y.end(), y.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    return x == y;
}

// strcmp(a, b) and strncmp(a, b, n), with one of them a cell compared
// item by item.
void textCompare(const char *name, bool ignoreCase, bool byPrefix)
{
    // The lambda outlives this call, so the settings are captured by value; name is copied only as
    // a pointer and must point to text that stays alive, such as a literal.
    registerBuiltin(name, [name, ignoreCase, byPrefix](Context &, Args &args, int) -> Results {
        checkArgCount(args, byPrefix ? 3 : 2, byPrefix ? 3 : 2, name);
        size_t prefix = kWholeText;
        if (byPrefix) {
            double n = argScalar(args, 2, name);
            if (n < 0 || n != std::floor(n)) raise(std::string(name) + ": the length must be a non-negative integer.");
            // The cap brings a huge or infinite length into a range that converts to a 64-bit
            // size_t, and keeps it different from kWholeText.
            prefix = static_cast<size_t>(std::min(n, 1e15));
        }
        const Value &a = args[0], &b = args[1];
        if (a.isCell() || b.isCell()) {
            const Value &c = a.isCell() ? a : b;
            const Value &other = a.isCell() ? b : a;
            if (a.isCell() && b.isCell() && a.numel() != 1 && b.numel() != 1 && !(a.dims() == b.dims()))
                raise(std::string(name) + ": the cells must have the same size, or one of them one item.");
            // A one-item cell compared with another cell takes that cell's shape: 1x1 against 2x3
            // gives 2x3 answers.
            const Value &shape = c.numel() == 1 && other.isCell() ? other : c;
            Value r = Value::zeros(shape.dims(), ClassId::Logical);
            for (uint64_t k = 0; k < shape.numel(); ++k) {
                // A one-item cell or a plain value is compared again with each item of the other
                // side.
                const Value &x = a.isCell() ? a.item(a.numel() == 1 ? 0 : k) : a;
                const Value &y = b.isCell() ? b.item(b.numel() == 1 ? 0 : k) : b;
                r.as<uint8_t>()[k] = sameText(x, y, ignoreCase, prefix);
            }
            return {r};
        }
        return {Value::logical(sameText(a, b, ignoreCase, prefix))};
    });
}

using ValuePairs = std::vector<std::pair<const Value *, const Value *>>;

// Only size and being a cell or struct are looked at here, not the numeric class, so a double 1
// and an int8 1 can still be equal.
bool sameShapeAndKind(const Value &a, const Value &b)
{
    return a.dims() == b.dims() && a.isCell() == b.isCell() && a.isStruct() == b.isStruct();
}

// Expects both to have the same number of elements, which sameShapeAndKind has checked for its
// callers. toFull lets a sparse matrix equal a full one. A NaN differs from any number and from
// itself, so values holding one are unequal.
bool equalElements(const Value &a0, const Value &b0)
{
    Value a = toFull(a0), b = toFull(b0);
    for (uint64_t k = 0; k < a.numel(); ++k)
        if (a.elementAsDouble(k) != b.elementAsDouble(k) || a.imagAsDouble(k) != b.imagAsDouble(k)) return false;
    return true;
}

// Items that are containers themselves are queued, the others compared at
// once.
bool compareItem(const Value &a, const Value &b, ValuePairs &pending)
{
    if (!sameShapeAndKind(a, b)) return false;
    if (!a.isCell() && !a.isStruct()) return equalElements(a, b);
    // Only addresses are queued, so the values must stay in place and unchanged until the
    // comparison ends.
    pending.emplace_back(&a, &b);
    return true;
}

// The items of two containers of the same shape and kind; fields match by
// name, in any order.
bool compareItems(const Value &a, const Value &b, ValuePairs &pending)
{
    if (a.isCell()) {
        for (uint64_t k = 0; k < a.numel(); ++k)
            if (!compareItem(a.item(k), b.item(k), pending)) return false;
        return true;
    }
    // With equal numbers of fields, finding each name of a in b is enough to show that both have
    // the same names.
    if (a.fieldNames().size() != b.fieldNames().size()) return false;
    for (size_t f = 0; f < a.fieldNames().size(); ++f) {
        int g = b.fieldIndex(a.fieldNames()[f]);
        if (g < 0) return false;
        // For a struct array the field is compared in each element, under its own index in a and
        // in b.
        for (uint64_t k = 0; k < a.numel(); ++k)
            if (!compareItem(a.field(k, static_cast<int>(f)), b.field(k, g), pending)) return false;
    }
    return true;
}

// Containers come from a list rather than by recursion, so that values
// nested to any depth compare.
bool equalValues(const Value &a0, const Value &b0)
{
    if (!sameShapeAndKind(a0, b0)) return false;
    if (!a0.isCell() && !a0.isStruct()) return equalElements(a0, b0);
    // One allocation for the list covers the usual few nested containers.
    ValuePairs pending;
    pending.reserve(16);
    pending.emplace_back(&a0, &b0);
    // The last pair queued is taken first. The order does not affect the answer, since a single
    // mismatch anywhere ends it with false.
    while (!pending.empty()) {
        // The pair is copied out before pop_back removes it; a reference would dangle, also
        // because compareItems adds to the same list.
        auto [a, b] = pending.back();
        pending.pop_back();
        if (!compareItems(*a, *b, pending)) return false;
    }
    return true;
}

// Works on its own v and calls makeUnique before writing, so that storage shared with the caller's
// value is not changed. It recurses for cells, but caseChange has already refused cells inside
// cells, so it goes one level deep.
Value changedCase(Value v, bool upper)
{
    if (v.isCell()) {
        v.makeUnique();
        for (uint64_t k = 0; k < v.numel(); ++k) v.item(k) = changedCase(v.item(k), upper);
        return v;
    }
    if (!v.isChar()) return v;
    v.makeUnique();
    char *p = v.as<char>();
    for (uint64_t k = 0; k < v.numel(); ++k)
        p[k] = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(p[k]))
                                       : std::tolower(static_cast<unsigned char>(p[k])));
    return v;
}

// A cell of texts changes item by item; what is not text stays as it is.
Results caseChange(Args &args, const char *name, bool upper)
{
    checkArgCount(args, 1, 1, name);
    // The whole cell is checked before any item is changed.
    if (args[0].isCell())
        for (uint64_t k = 0; k < args[0].numel(); ++k)
            if (args[0].item(k).isCell()) raise(std::string(name) + ": cell items must be text, not cells.");
    return {changedCase(args[0], upper)};
}

// Cuts white space from both ends: in '  ab ' the first and last characters kept are at 2 and 3,
// so 2 characters are taken. A text without any other character has no such positions and gives an
// empty text.
Results strtrim(Context &, Args &args, int)
{
    std::string t = argText(args, 0, "strtrim");
    size_t a = t.find_first_not_of(" \t\n\r\v\f");
    size_t b = t.find_last_not_of(" \t\n\r\v\f");
    return {Value::string(a == std::string::npos ? "" : t.substr(a, b - a + 1))};
}

Results strrep(Context &, Args &args, int)
{
    checkArgCount(args, 3, 3, "strrep");
    std::string t = argText(args, 0, "strrep"), from = argText(args, 1, "strrep"), to = argText(args, 2, "strrep");
    // find would match an empty text at p again and again without moving on, so the loop below
    // would never end; the input is returned as it came.
    if (from.empty()) return {args[0]};
    std::string out;
    for (size_t p = 0;;) {
        size_t q = t.find(from, p);
        if (q == std::string::npos) {
            out += t.substr(p);
            break;
        }
        out += t.substr(p, q - p) + to;
        // The search goes on behind the match, so matches do not overlap and inserted text is not
        // searched again: replacing 'aa' by 'b' in 'aaa' gives 'ba'.
        p = q + from.size();
    }
    return {Value::string(out)};
}

// strtod skips white space in front and reports where the number ended. Blanks after it are passed
// over, and anything else left makes the result NaN: '12 ' gives 12, '12x' gives NaN.
double textToDouble(const Value &v)
{
    if (!v.isChar() || v.rows() > 1) return NAN;
    std::string t = v.text();
    char *end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    while (end && *end == ' ') ++end;
    if (t.empty() || !end || *end) return NAN;
    return d;
}

// A cell gives an array of its shape, one number per item.
Results str2double(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "str2double");
    const Value &v = args[0];
    if (!v.isCell()) return {Value::scalar(textToDouble(v))};
    Value r = Value::zeros(v.dims());
    // An item that is not text, a number or an inner cell for instance, gives NaN in its place and
    // does not stop the others.
    for (uint64_t k = 0; k < v.numel(); ++k) r.re()[k] = textToDouble(v.item(k));
    return {r};
}

}  // namespace

// disp alone is registered with CommandSyntax::Allowed. The four strcmp variants come from
// textCompare, whose flags choose ignoring case and comparing a prefix.
void registerTextBuiltins()
{
    registerBuiltin("disp", disp, CommandSyntax::Allowed);
    registerBuiltin("fprintf", fprintfText);
    registerBuiltin("sprintf", sprintfText);
    registerBuiltin("num2str", num2str);
    registerBuiltin("int2str", [](Context &ctx, Args &args, int) -> Results {
        checkArgCount(args, 1, 1, "int2str");
        // Rounding goes through the interpreter's own round function, and num2str then gets the
        // result as its only argument, so neither precision nor format applies.
        Args rounded{ctx.callFunction("round", {args[0]}, 1).at(0)};
        return num2str(ctx, rounded, 1);
    });
    textCompare("strcmp", false, false);
    textCompare("strcmpi", true, false);
    textCompare("strncmp", false, true);
    textCompare("strncmpi", true, true);
    registerBuiltin("isequal", [](Context &, Args &args, int) -> Results {
        if (args.size() < 2) raise("isequal: not enough arguments.");
        // Each further argument is compared with the first, and the first difference ends the
        // search.
        for (size_t k = 1; k < args.size(); ++k)
            if (!equalValues(args[0], args[k])) return {Value::logical(false)};
        return {Value::logical(true)};
    });
    registerBuiltin("upper", [](Context &, Args &a, int) { return caseChange(a, "upper", true); });
    registerBuiltin("lower", [](Context &, Args &a, int) { return caseChange(a, "lower", false); });
    registerBuiltin("strtrim", strtrim);
    registerBuiltin("strrep", strrep);
    registerBuiltin("str2double", str2double);
}

}  // namespace lang
