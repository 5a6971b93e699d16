// Reading values out of text by a format: sscanf and fscanf (the format
// applied again and again, every value into one array) and textscan (one column
// per conversion, from text or an open file, with delimiters and header
// lines).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "builtin_families.h"
#include "builtins.h"
#include "file_table.h"
#include "format.h"
#include "scan_format.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;
using Kind = ScanPiece::Kind;

bool matchLiteral(const std::string &s, size_t &pos, const std::string &literal)
{
    if (s.compare(pos, literal.size(), literal) != 0) return false;
    pos += literal.size();
    return true;
}

// ---- sscanf ----------------------------------------------------------

// How many values sscanf keeps and the shape it gives them: a count n
// (Inf for all) gives a column; [m n] (n may be Inf) fills m rows column
// by column.
struct ScanShape {
    double limit = std::numeric_limits<double>::infinity();
    uint64_t rows = 0;  // 0: a column (or a row of text) of what was read
};

ScanShape scanShape(const Value &v, const char *fname)
{
    auto whole = [](double d) { return std::isinf(d) || (d >= 0 && d == std::floor(d)); };
    ScanShape shape;
    if (!(v.isNumeric() || v.isLogical()) || (v.numel() != 1 && v.numel() != 2))
        raise(std::string(fname) + ": the size must be n, Inf or [m n].");
    double a = v.elementAsDouble(0), b = v.numel() == 2 ? v.elementAsDouble(1) : 1;
    if (!whole(a) || !whole(b) || (v.numel() == 2 && std::isinf(a))) raise(std::string(fname) + ": the size must be n, Inf or [m n] of whole numbers.");
    if (v.numel() == 1) {
        shape.limit = a;
        return shape;
    }
    shape.rows = static_cast<uint64_t>(a);
    shape.limit = a * b;
    return shape;
}

struct ScanResult {
    std::vector<double> values;
    double conversions = 0;  // fields read, a word counting once
    size_t next = 0;
    bool failed = false;  // a field did not match before the text ended
};

// One conversion at pos; false when it does not match.
bool scanField(const std::string &s, size_t &pos, const ScanPiece &piece, ScanResult &r)
{
    std::vector<double> got;
    if (piece.kind == Kind::Chars) {
        size_t n = std::min(piece.width == std::string::npos ? 1 : piece.width, s.size() - pos);
        if (n == 0) return false;
        for (size_t k = 0; k < n; ++k) got.push_back(static_cast<unsigned char>(s[pos + k]));
        pos += n;
    } else {
        skipScanSpace(s, pos);
        double v = 0;
        if (piece.kind == Kind::Word) {
            size_t start = pos;
            while (pos < s.size() && !isScanSpace(s[pos]) && pos - start < piece.width) got.push_back(static_cast<unsigned char>(s[pos++]));
            if (got.empty()) return false;
        } else if (piece.kind == Kind::Integer ? scanInteger(s, pos, piece.width, v) : scanReal(s, pos, piece.width, v)) {
            got.push_back(v);
        } else {
            return false;
        }
    }
    if (!piece.skipped) {
        r.values.insert(r.values.end(), got.begin(), got.end());
        ++r.conversions;
    }
    return true;
}

ScanResult scanText(const std::string &s, const std::vector<ScanPiece> &pieces, double limit)
{
    ScanResult r;
    size_t pos = 0;
    bool converts = std::any_of(pieces.begin(), pieces.end(), [](const ScanPiece &p) { return p.kind != Kind::Space && p.kind != Kind::Literal; });
    while (pos < s.size() && static_cast<double>(r.values.size()) < limit) {
        size_t passStart = pos;
        for (const ScanPiece &piece : pieces) {
            if (static_cast<double>(r.values.size()) >= limit) break;
            bool ok = piece.kind == Kind::Space ? (skipScanSpace(s, pos), true)
                      : piece.kind == Kind::Literal ? matchLiteral(s, pos, piece.literal)
                                                    : scanField(s, pos, piece, r);
            if (!ok) {
                size_t rest = pos;
                skipScanSpace(s, rest);
                r.failed = rest < s.size();
                r.next = pos;
                return r;
            }
        }
        if (!converts || pos == passStart) break;
    }
    r.next = pos;
    return r;
}

Value scannedValue(ScanResult &r, const ScanShape &shape, bool asText)
{
    if (static_cast<double>(r.values.size()) > shape.limit) r.values.resize(static_cast<size_t>(shape.limit));
    size_t n = r.values.size();
    Dims dims = asText ? Dims(1, n) : Dims(n, 1);
    if (shape.rows > 0) dims = Dims(shape.rows, (n + shape.rows - 1) / shape.rows);
    if (n == 0 && !asText && shape.rows == 0) return Value();
    Value out = Value::zeros(dims, asText ? ClassId::Char : ClassId::Double);
    for (size_t k = 0; k < n; ++k) {
        if (asText) out.as<char>()[k] = static_cast<char>(r.values[k]);
        else out.re()[k] = r.values[k];
    }
    return out;
}

// What sscanf and fscanf give for the text and the format and size at
// args[1], args[2].  Only %s and %c conversions make a text result; any
// number makes the result numbers, the characters of a word as their codes.
std::vector<Value> scanResults(const std::string &s, const Args &args, const char *fname, size_t &next)
{
    std::vector<ScanPiece> pieces = parseScanFormat(unescape(argText(args, 1, fname)), fname);
    ScanShape shape = args.size() == 3 ? scanShape(args[2], fname) : ScanShape{};
    bool asText = false, anyNumber = false;
    for (const ScanPiece &p : pieces) {
        if (p.skipped) continue;
        asText = asText || p.kind == Kind::Word || p.kind == Kind::Chars;
        anyNumber = anyNumber || p.kind == Kind::Integer || p.kind == Kind::Real;
    }
    ScanResult r = scanText(s, pieces, shape.limit);
    next = r.next;
    Value a = scannedValue(r, shape, asText && !anyNumber);
    return {a, Value::scalar(r.conversions), Value::string(r.failed ? "Matching failure in format." : "")};
}

// [A, count, errmsg, next] = sscanf(text, format [, size]).
Results sscanf(Context &, Args &args, int nargout)
{
    checkArgCount(args, 2, 3, "sscanf");
    if (!args[0].isChar() && !args[0].isEmpty()) raise(std::string("sscanf: the text must be char, not ") + args[0].className() + ".");
    size_t next = 0;
    Results out = scanResults(args[0].isEmpty() ? "" : args[0].text(), args, "sscanf", next);
    out.push_back(Value::scalar(static_cast<double>(next + 1)));
    return askedResults(std::move(out), nargout);
}

std::string restOfFile(std::FILE *file, const char *fname)
{
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) {
        text.append(buf, n);
        if (text.size() > arrayByteLimit()) raise(std::string(fname) + ": the file is too large to read at once.");
    }
    return text;
}

// [A, count, errmsg] = fscanf(fid, format [, size]): sscanf over the rest
// of an open file, which is left just after what was read.
Results fscanf(Context &ctx, Args &args, int nargout)
{
    checkArgCount(args, 2, 3, "fscanf");
    std::FILE *file = filesOf(ctx).forReading(argScalar(args, 0, "fscanf"), "fscanf");
    std::string text = restOfFile(file, "fscanf");
    size_t next = 0;
    Results out = scanResults(text, args, "fscanf", next);
    if (file != stdin) seekFile(file, -static_cast<int64_t>(text.size() - next), SEEK_CUR);
    return askedResults(std::move(out), nargout);
}

// ---- textscan --------------------------------------------------------

struct TextscanOptions {
    std::vector<std::string> delimiters;  // empty: fields end at white space
    double headerLines = 0;
    double repeats = std::numeric_limits<double>::infinity();
};

TextscanOptions textscanOptions(const Args &args, size_t first)
{
    TextscanOptions o;
    size_t k = first;
    if (k < args.size() && !args[k].isChar()) {
        double n = argScalar(args, k, "textscan");
        if (!(n >= 0) || (n != std::floor(n) && !std::isinf(n))) raise("textscan: the repeat count must be a whole number or Inf.");
        o.repeats = n;
        ++k;
    }
    for (; k < args.size(); k += 2) {
        std::string name = argText(args, k, "textscan");
        if (k + 1 >= args.size()) raise("textscan: the option '" + name + "' needs a value.");
        if (name == "Delimiter") {
            const Value &d = args[k + 1];
            if (d.isChar()) {
                for (char c : unescape(d.text())) o.delimiters.emplace_back(1, c);
            } else if (isTextCell(d)) {
                for (uint64_t j = 0; j < d.numel(); ++j) o.delimiters.push_back(unescape(d.item(j).text()));
            } else {
                raise("textscan: the delimiter must be text or a cell of texts.");
            }
            std::erase(o.delimiters, std::string());
            std::sort(o.delimiters.begin(), o.delimiters.end(), [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
        } else if (name == "HeaderLines") {
            o.headerLines = argScalar(args, k + 1, "textscan");
            if (!(o.headerLines >= 0) || o.headerLines != std::floor(o.headerLines))
                raise("textscan: 'HeaderLines' must be a non-negative whole number.");
        } else {
            raise("textscan: '" + name + "' is not an option; use 'Delimiter' or 'HeaderLines'.");
        }
    }
    return o;
}

struct FieldReader {
    const std::string &s;
    const TextscanOptions &o;
    size_t pos = 0;

    bool lineEndAt(size_t p) const { return p < s.size() && (s[p] == '\n' || s[p] == '\r'); }
    size_t delimiterAt(size_t p) const
    {
        for (const std::string &d : o.delimiters)
            if (s.compare(p, d.size(), d) == 0) return d.size();
        return 0;
    }
    bool fieldEndsAt(size_t p) const
    {
        if (p >= s.size() || lineEndAt(p)) return true;
        return o.delimiters.empty() ? isScanSpace(s[p]) : delimiterAt(p) > 0;
    }
    void skipBlanks()
    {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t') && !delimiterAt(pos)) ++pos;
    }
    void skipHeader(double lines)
    {
        for (double k = 0; k < lines && pos < s.size(); ++k) {
            while (pos < s.size() && s[pos] != '\n') ++pos;
            if (pos < s.size()) ++pos;
        }
    }
    // Where a field may start: the first field of a row may be on a later
    // line; with delimiters, a later field meeting a line end is empty.
    void toFieldStart(bool firstOfRow)
    {
        if (firstOfRow || o.delimiters.empty()) {
            while (pos < s.size() && (isScanSpace(s[pos]) && !delimiterAt(pos))) ++pos;
        } else {
            skipBlanks();
        }
    }
    // After a field: blanks, then one delimiter.
    void pastField()
    {
        skipBlanks();
        if (!o.delimiters.empty()) pos += delimiterAt(pos);
    }
    std::string word(size_t width)
    {
        size_t start = pos;
        while (!fieldEndsAt(pos) && pos - start < width) ++pos;
        std::string w = s.substr(start, pos - start);
        while (!w.empty() && (w.back() == ' ' || w.back() == '\t')) w.pop_back();
        return w;
    }
};

struct Column {
    Kind kind;
    std::vector<double> numbers;
    std::vector<std::string> words;
};

// One row of fields, or as much of it as matches; false when the text
// ends or a field does not match before the row is done.
bool readRow(FieldReader &in, const std::vector<ScanPiece> &pieces, std::vector<Column> &columns, bool &any)
{
    size_t col = 0;
    bool first = true;
    for (const ScanPiece &piece : pieces) {
        if (piece.kind == Kind::Space) continue;
        in.toFieldStart(first);
        if (first && in.pos >= in.s.size()) return false;
        first = false;
        if (piece.kind == Kind::Literal) {
            if (!matchLiteral(in.s, in.pos, piece.literal)) return false;
            in.pastField();
            continue;
        }
        double v = 0;
        std::string w;
        bool empty = in.fieldEndsAt(in.pos) && !in.o.delimiters.empty();
        if (piece.kind == Kind::Word || piece.kind == Kind::Chars) {
            w = in.word(piece.width);
            if (w.empty() && !empty) return false;
        } else if (empty) {
            v = piece.kind == Kind::Real ? std::numeric_limits<double>::quiet_NaN() : 0;
        } else if (!(piece.kind == Kind::Integer ? scanInteger(in.s, in.pos, piece.width, v) : scanReal(in.s, in.pos, piece.width, v))) {
            return false;
        }
        in.pastField();
        any = true;
        if (piece.skipped) continue;
        Column &c = columns[col++];
        if (c.kind == Kind::Word || c.kind == Kind::Chars) c.words.push_back(w);
        else c.numbers.push_back(v);
    }
    return true;
}

Value columnValue(const Column &c)
{
    if (c.kind == Kind::Word || c.kind == Kind::Chars) {
        Value cell = Value::cell(Dims(c.words.size(), 1));
        for (size_t k = 0; k < c.words.size(); ++k) cell.item(k) = Value::string(c.words[k]);
        return cell;
    }
    bool integer = c.kind == Kind::Integer;
    Value v = Value::zeros(Dims(c.numbers.size(), 1), integer ? ClassId::Int32 : ClassId::Double);
    for (size_t k = 0; k < c.numbers.size(); ++k) {
        if (integer) v.as<int32_t>()[k] = static_cast<int32_t>(std::clamp(std::round(c.numbers[k]), -2147483648.0, 2147483647.0));
        else v.re()[k] = c.numbers[k];
    }
    return v;
}

// The text textscan reads: a char argument, or the rest of an open file.
std::string textscanSource(Context &ctx, const Value &source, std::FILE *&file)
{
    file = nullptr;
    if (source.isChar()) return source.text();
    if (source.isEmpty() && !source.isNumeric()) return "";
    if (!source.isNumeric() || source.numel() != 1) raise("textscan: the first argument must be a file identifier or text.");
    file = filesOf(ctx).forReading(source.scalarValue(), "textscan");
    return restOfFile(file, "textscan");
}

// C = textscan(source, format [, repeats] [, 'Delimiter', d] [, 'HeaderLines', n]):
// %f gives a double column, %d an int32 one, %s a cell of texts.  Reading
// stops at the first field that does not match; an open file is left just
// after what was read, and the position given is the file's.
Results textscan(Context &ctx, Args &args, int nargout)
{
    if (args.size() < 2) raise("textscan: give a file identifier or text, and a format.");
    std::vector<ScanPiece> pieces = parseScanFormat(unescape(argText(args, 1, "textscan")), "textscan");
    TextscanOptions options = textscanOptions(args, 2);
    std::vector<Column> columns;
    for (const ScanPiece &p : pieces)
        if (!p.skipped && p.kind != Kind::Space && p.kind != Kind::Literal) columns.push_back({p.kind, {}, {}});
    if (columns.empty()) raise("textscan: the format must have a conversion that keeps its field.");
    std::FILE *file = nullptr;
    std::string text = textscanSource(ctx, args[0], file);
    FieldReader in{text, options};
    in.skipHeader(options.headerLines);
    for (double rows = 0; rows < options.repeats; ++rows) {
        bool any = false;
        if (!readRow(in, pieces, columns, any) || !any) break;
    }
    double position = static_cast<double>(in.pos);
    if (file && file != stdin) {
        seekFile(file, -static_cast<int64_t>(text.size() - in.pos), SEEK_CUR);
        position = static_cast<double>(filePosition(file));
    }
    Value c = Value::cell(Dims(1, columns.size()));
    for (size_t k = 0; k < columns.size(); ++k) c.item(k) = columnValue(columns[k]);
    return askedResults({c, Value::scalar(position)}, nargout);
}

}  // namespace

void registerScanBuiltins()
{
    registerBuiltin("sscanf", sscanf);
    registerBuiltin("fscanf", fscanf);
    registerBuiltin("textscan", textscan);
}

}  // namespace lang
