// Reading and writing files through identifiers: fopen and fclose, the
// byte and line readers, positioning, and fileread for a whole file.
// fprintf (builtins_text.cpp) writes through the same table.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "file_table.h"
#include "number_text.h"
#include "paths.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

struct ClassAlias {
    const char *name;
    ClassId cls;
};

// The names a precision text may use for the class of the elements in the file.
constexpr ClassAlias kPrecisions[] = {
    {"uint8", ClassId::UInt8},    {"uchar", ClassId::UInt8},    {"unsigned char", ClassId::UInt8},
    {"int8", ClassId::Int8},      {"schar", ClassId::Int8},     {"signed char", ClassId::Int8},
    {"uint16", ClassId::UInt16},  {"ushort", ClassId::UInt16},  {"int16", ClassId::Int16},
    {"short", ClassId::Int16},    {"uint32", ClassId::UInt32},  {"uint", ClassId::UInt32},
    {"int32", ClassId::Int32},    {"int", ClassId::Int32},      {"uint64", ClassId::UInt64},
    {"int64", ClassId::Int64},    {"single", ClassId::Single},  {"float32", ClassId::Single},
    {"float", ClassId::Single},   {"double", ClassId::Double},  {"float64", ClassId::Double},
    {"char", ClassId::Char},      {"char*1", ClassId::Char},    {"logical", ClassId::Logical},
};

// The match is exact, including case and spaces, and an unknown name raises. fread and fwrite
// share the table through parsePrecision.
ClassId precisionClass(const std::string &name, const char *fname)
{
    for (const ClassAlias &p : kPrecisions)
        if (name == p.name) return p.cls;
    raise(std::string(fname) + ": '" + name + "' is not a precision; use a class name such as 'uint8', 'int16' or 'double'.");
}

// "src", "*src" (the result keeps the class) or "src=>dst".
struct Precision {
    ClassId inFile = ClassId::UInt8;
    // Stays Double when the text names one class only, so a plain "int16" reads 16-bit integers
    // into a double result.
    ClassId result = ClassId::Double;
};

// "*int16" sets both classes to Int16, and "int16=>single" reads Int16 and gives Single. Spaces
// around the arrow are not trimmed, so they make the name unknown. fwrite uses only the inFile
// half.
Precision parsePrecision(const std::string &text, const char *fname)
{
    Precision p;
    size_t arrow = text.find("=>");
    if (arrow != std::string::npos) {
        p.inFile = precisionClass(text.substr(0, arrow), fname);
        p.result = precisionClass(text.substr(arrow + 2), fname);
    } else if (!text.empty() && text[0] == '*') {
        p.inFile = p.result = precisionClass(text.substr(1), fname);
    } else {
        p.inFile = precisionClass(text, fname);
    }
    return p;
}

double fileId(const Args &args, const char *fname) { return argScalar(args, 0, fname); }

Results fopenQuery(Context &ctx, Args &args)
{
    checkArgCount(args, 1, 1, "fopen");
    double fid = fileId(args, "fopen");
    static const char *const kStandard[] = {"\"stdin\"", "\"stdout\"", "\"stderr\""};
    // The standard streams are answered without the file table. The cast is a valid index because
    // fid has just been compared with 0, 1 and 2.
    if (fid == 0 || fid == 1 || fid == 2) return {Value::string(kStandard[static_cast<int>(fid)]), Value::string(fid ? "w" : "r")};
    FileTable &files = filesOf(ctx);
    // An identifier that is not open gives two empty texts, so a program can ask about one without
    // an error.
    if (!files.isOpen(fid)) return {Value::string(""), Value::string("")};
    const OpenFile &f = files.file(fid, "fopen");
    return {Value::string(f.name), Value::string(f.mode)};
}

// fopen(name[, mode[, machine format[, encoding]]]), fopen(fid), fopen('all').
Results fopenCall(Context &ctx, Args &args, int nargout)
{
    checkArgCount(args, 1, 4, "fopen");
    // An argument that is not text is taken as an identifier to look up, not as a file to open.
    if (!args[0].isChar()) return asked(fopenQuery(ctx, args), nargout);
    FileTable &files = filesOf(ctx);
    // 'all' has its special meaning only as the sole argument; with a mode after it, it is a file
    // name.
    if (args.size() == 1 && args[0].text() == "all") {
        std::vector<double> ids;
        for (int fid : files.ids()) ids.push_back(fid);
        return {Value::row(ids)};
    }
    std::string name = argPath(args, 0, "fopen");
    std::string mode = args.size() > 1 ? argText(args, 1, "fopen") : "r";
    // Elements go to and from the file as they lie in memory, with no byte swapping, so a foreign
    // byte order is refused rather than ignored.
    if (args.size() > 2) {
        std::string order = argText(args, 2, "fopen");
        if (order != "n" && order != "native" && order != "l" && order != "ieee-le")
            raise("fopen: only the machine's own byte order (little-endian) is supported, not '" + order + "'.");
    }
    std::string message;
    int fid = files.open(name, mode, message);
    // The identifier and the message from open both go back to the program, which has to look at
    // them to learn how the opening went.
    return asked({Value::scalar(fid), Value::string(message)}, nargout);
}

Results fcloseCall(Context &ctx, Args &args, int)
{
    checkArgCount(args, 1, 1, "fclose");
    FileTable &files = filesOf(ctx);
    if (args[0].isChar()) {
        if (args[0].text() != "all") raise("fclose: the argument must be a file identifier or 'all'.");
        // As with a single file, 0 reports success and -1 a failure.
        return {Value::scalar(files.closeAll() ? 0 : -1)};
    }
    double fid = fileId(args, "fclose");
    if (fid == 0 || fid == 1 || fid == 2) raise("fclose: the standard streams (0, 1 and 2) cannot be closed.");
    files.file(fid, "fclose");
    return {Value::scalar(files.close(static_cast<int>(fid)) ? 0 : -1)};
}

// The elements of v converted to the class they take in the file.
std::string elementBytes(const Value &v0, ClassId cls)
{
    Value v = toFull(v0);
    if (!(v.isNumeric() || v.isChar() || v.isLogical()))
        raise(std::string("fwrite: a ") + v.className() + " value cannot be written; only numbers, text and logical values.");
    size_t es = elementSize(cls);
    std::string bytes(v.numel() * es, '\0');
    // The same class on both sides is a plain byte copy, which also keeps 64-bit integers exact.
    // The conversion below goes through double, which holds integers exactly only up to 2^53.
    if (v.classId() == cls) {
        if (!bytes.empty()) std::memcpy(bytes.data(), v.data(), bytes.size());
        return bytes;
    }
    for (uint64_t k = 0; k < v.numel(); ++k) storeElement(cls, bytes.data(), k, v.elementAsDouble(k));
    return bytes;
}

Results fwriteCall(Context &ctx, Args &args, int)
{
    checkArgCount(args, 2, 3, "fwrite");
    double fid = fileId(args, "fwrite");
    Precision p = parsePrecision(args.size() > 2 ? argText(args, 2, "fwrite") : "uint8", "fwrite");
    // The conversion comes before the write, so a value that cannot be converted raises with
    // nothing written.
    std::string bytes = elementBytes(args[1], p.inFile);
    writeTo(ctx, fid, bytes, "fwrite");
    // Counts elements, not bytes: [1 2 3] as 'int16' writes 6 bytes and gives 3.
    return {Value::scalar(static_cast<double>(args[1].numel()))};
}

// How many elements fread takes and the shape it gives them: n (a column),
// Inf (all that is left), [m n] or [m Inf].
struct ReadShape {
    uint64_t rows = 0;   // 0: a column of whatever was read
    uint64_t limit = 0;  // elements at most; UINT64_MAX for all
};

// Turns a size from the program into a count, with UINT64_MAX standing for Inf; fgets uses it for
// its length too.
uint64_t countOf(double v, const char *what)
{
    if (std::isinf(v) && v > 0) return UINT64_MAX;
    // !(v >= 0) also catches NaN. The bound lies just under 2^53, where doubles still hold each
    // integer exactly, so the cast loses nothing.
    if (!(v >= 0) || v != std::floor(v) || v > 9.0e15) raise(std::string("fread: ") + what + " must be a nonnegative integer or Inf.");
    return static_cast<uint64_t>(v);
}

ReadShape readShape(const Value &size)
{
    Value s = toFull(size);
    if (!(s.isNumeric() || s.isLogical()) || s.numel() < 1 || s.numel() > 2)
        raise("fread: the size must be n, Inf, [m n] or [m Inf].");
    ReadShape shape;
    // A single number leaves rows at 0, which elementsAs takes as a plain column.
    if (s.numel() == 1) {
        shape.limit = countOf(s.elementAsDouble(0), "the size");
        return shape;
    }
    shape.rows = countOf(s.elementAsDouble(0), "the row count");
    if (shape.rows == UINT64_MAX) raise("fread: the row count must be finite.");
    uint64_t cols = countOf(s.elementAsDouble(1), "the column count");
    // Dividing first shows whether rows * cols would overflow; if so, the limit becomes UINT64_MAX
    // instead of wrapping to a small number. [3 5] gives 15 and [4 Inf] gives no limit.
    shape.limit = cols == UINT64_MAX ? UINT64_MAX : (shape.rows && cols > UINT64_MAX / shape.rows ? UINT64_MAX : shape.rows * cols);
    // Needed for [0 Inf], whose limit would otherwise mean reading the whole file into a matrix
    // without rows.
    if (shape.rows == 0) shape.limit = 0;
    return shape;
}

// Reads up to `limit` elements of `each` bytes, in blocks, so that a size
// far beyond the file's end asks for no more memory than the file holds.
std::string readElements(std::FILE *f, uint64_t limit, size_t each)
{
    std::string bytes;
    char block[1 << 16];
    const uint64_t maxBytes = arrayByteLimit();
    // Compares elements by dividing the bytes read; limit * each could overflow when the limit is
    // UINT64_MAX.
    while (limit > bytes.size() / each) {
        // Asks for whole elements, at most one block: with 8-byte elements that is 8192 per round.
        uint64_t want = std::min<uint64_t>(sizeof block / each, limit - bytes.size() / each) * each;
        size_t got = std::fread(block, 1, static_cast<size_t>(want), f);
        // Tested before the append, so the buffer never grows past the limit.
        if (bytes.size() + got > maxBytes) raise("fread: the data read is too large for one array.");
        bytes.append(block, got);
        // A short read means the end of the file or a read error, and what has arrived so far is
        // kept.
        if (got < want) break;
    }
    // A partial element at the end of the file is not an element.
    bytes.resize(bytes.size() / each * each);
    return bytes;
}

Value elementsAs(const std::string &bytes, ClassId inFile, ClassId result, const ReadShape &shape)
{
    size_t es = elementSize(inFile);
    uint64_t count = bytes.size() / es;
    Dims dims(count, 1);
    // The column count is rounded up so that a last, partly filled column has room. Seven elements
    // in 3 rows give (7 + 2) / 3 = 3 columns.
    if (shape.rows) dims = Dims(shape.rows, (count + shape.rows - 1) / shape.rows);
    else if (count == 0) dims = Dims(0, 1);
    // Starting from zeros fills the places the file had no data for: in the case of seven elements
    // and 3 rows, the last two.
    Value out = Value::zeros(dims, result);
    if (inFile == result) {
        if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
    // The bytes are first copied into a value of the file's class, whose elements can then be read
    // as numbers; each is converted through double to the result class.
    Value raw = Value::uninitialized(Dims(count, 1), inFile);
    if (!bytes.empty()) std::memcpy(raw.data(), bytes.data(), bytes.size());
    for (uint64_t k = 0; k < count; ++k) storeElement(result, out.data(), k, raw.elementAsDouble(k));
    return out;
}

// fread(fid[, size[, precision]]), also fread(fid, precision); gives [A, count].
Results freadCall(Context &ctx, Args &args, int nargout)
{
    checkArgCount(args, 1, 3, "fread");
    double fid = fileId(args, "fread");
    // Without a size, everything left in the file is read into one column.
    ReadShape shape{0, UINT64_MAX};
    std::string precision = "uint8";
    // With two arguments the type decides: text is the precision, anything else the size. With
    // three, the size comes first.
    if (args.size() == 2 && args[1].isChar()) precision = argText(args, 1, "fread");
    else if (args.size() >= 2) shape = readShape(args[1]);
    if (args.size() == 3) precision = argText(args, 2, "fread");
    Precision p = parsePrecision(precision, "fread");
    std::FILE *f = filesOf(ctx).forReading(fid, "fread");
    std::string bytes = readElements(f, shape.limit, elementSize(p.inFile));
    Value out = elementsAs(bytes, p.inFile, p.result, shape);
    // The count is taken from the bytes read, so it leaves out the zeros that complete the last
    // column: 7, not 9, for seven elements in 3 rows.
    return asked({out, Value::scalar(static_cast<double>(bytes.size() / elementSize(p.inFile)))}, nargout);
}

// One line with its end (fgets) or without it (fgetl); -1 at the end of
// the file.  A line may end in "\r\n" as well as "\n".
Results readLine(Context &ctx, Args &args, const char *fname, bool keepEnd)
{
    checkArgCount(args, 1, keepEnd ? 2 : 1, fname);
    double fid = fileId(args, fname);
    // The length counts the line end as well. With length 5 and "hello" plus a newline in the
    // file, the first call gives "hello" and the next one the newline alone.
    uint64_t most = args.size() > 1 ? countOf(argScalar(args, 1, fname), "the length") : UINT64_MAX;
    std::FILE *f = filesOf(ctx).forReading(fid, fname);
    std::string line;
    int c = EOF;
    while (line.size() < most && (c = std::getc(f)) != EOF) {
        line += static_cast<char>(c);
        // The newline has already been added, so fgets can return it and the code after the loop
        // can tell a finished line from one cut short.
        if (c == '\n') break;
        if (line.size() > arrayByteLimit()) raise(std::string(fname) + ": the line is too long for one array.");
    }
    // A last line without a newline is not empty and is still returned; -1 comes on the following
    // call. An empty line holds its newline at this point, so fgetl gives empty text for it, not
    // -1.
    if (line.empty() && c == EOF) return {Value::scalar(-1)};
    if (!keepEnd && !line.empty() && line.back() == '\n') {
        line.pop_back();
        // A carriage return is dropped only directly before the newline; elsewhere it belongs to
        // the text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return {Value::string(line)};
}

// True when nothing is left to read, so that `while ~feof(fid)` ends
// after the last line rather than one read later.
Results feofCall(Context &ctx, Args &args, int)
{
    checkArgCount(args, 1, 1, "feof");
    double fid = fileId(args, "feof");
    FileTable &files = filesOf(ctx);
    // A stream that is not open for reading cannot be probed by taking a character, so its own end
    // flag answers. Identifier 0 goes straight to the probe.
    if (fid != 0 && !files.file(fid, "feof").canRead) return {Value::logical(std::feof(files.file(fid, "feof").stream.get()) != 0)};
    std::FILE *f = files.forReading(fid, "feof");
    // Takes one character and puts it back, so the position is unchanged. On standard input this
    // can wait until something is typed.
    int c = std::getc(f);
    if (c == EOF) return {Value::logical(true)};
    std::ungetc(c, f);
    return {Value::logical(false)};
}

Results frewindCall(Context &ctx, Args &args, int)
{
    checkArgCount(args, 1, 1, "frewind");
    OpenFile &f = filesOf(ctx).file(fileId(args, "frewind"), "frewind");
    // Unlike a plain seek to the start, rewind also clears the stream's error flag.
    std::rewind(f.stream.get());
    // C requires a repositioning between reading and writing on one stream. After it either may
    // come next, so the record of the last operation is cleared, here and in fseekCall.
    f.last = OpenFile::Last::None;
    return {};
}

Results ftellCall(Context &ctx, Args &args, int)
{
    checkArgCount(args, 1, 1, "ftell");
    OpenFile &f = filesOf(ctx).file(fileId(args, "ftell"), "ftell");
    return {Value::scalar(static_cast<double>(filePosition(f.stream.get())))};
}

// Accepts the origin as text or as a number; an unknown value of either kind falls through to the
// error at the end.
int seekOrigin(const Value &origin)
{
    if (origin.isChar()) {
        std::string o = origin.text();
        if (o == "bof") return SEEK_SET;
        if (o == "cof") return SEEK_CUR;
        if (o == "eof") return SEEK_END;
    } else if ((origin.isNumeric() || origin.isLogical()) && origin.numel() == 1) {
        double o = origin.scalarValue();
        if (o == -1) return SEEK_SET;
        if (o == 0) return SEEK_CUR;
        if (o == 1) return SEEK_END;
    }
    raise("fseek: the origin must be 'bof' (-1), 'cof' (0) or 'eof' (1).");
}

// fseek(fid, offset, origin): 0 when it moved, -1 when it could not.
Results fseekCall(Context &ctx, Args &args, int)
{
    checkArgCount(args, 3, 3, "fseek");
    OpenFile &f = filesOf(ctx).file(fileId(args, "fseek"), "fseek");
    double offset = argScalar(args, 1, "fseek");
    // NaN fails the first comparison, since it does not equal itself, and Inf the second, so the
    // cast to int64_t below is in range.
    if (offset != std::floor(offset) || std::fabs(offset) > 9.0e15) raise("fseek: the offset must be a whole number of bytes.");
    int origin = seekOrigin(args[2]);
    std::FILE *s = f.stream.get();
    int64_t target = static_cast<int64_t>(offset);
    // Each origin is turned into an absolute position first, so a target before the start of the
    // file can be refused without moving.
    if (origin == SEEK_CUR) target += filePosition(s);
    else if (origin == SEEK_END) {
        // The end is found by going there, and the old position is restored at once, so a refused
        // target leaves the stream where it was. In a 100-byte file, offset -10 from 'eof' gives
        // 90, while -200 gives -100 and the result -1.
        int64_t here = filePosition(s);
        if (!seekFile(s, 0, SEEK_END)) return {Value::scalar(-1)};
        target += filePosition(s);
        seekFile(s, here, SEEK_SET);
    }
    if (target < 0 || !seekFile(s, target, SEEK_SET)) return {Value::scalar(-1)};
    f.last = OpenFile::Last::None;
    return {Value::scalar(0)};
}

Results fileread(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "fileread");
    // Reads by path without the file table, so the program has no identifier to close.
    return {Value::string(readWholeFile(argPath(args, 0, "fileread"), "fileread"))};
}

}  // namespace

void registerFileBuiltins()
{
    registerBuiltin("fopen", fopenCall);
    registerBuiltin("fclose", fcloseCall, CommandSyntax::Allowed);
    registerBuiltin("fwrite", fwriteCall);
    registerBuiltin("fread", freadCall);
    // fgetl and fgets share readLine; the flag decides whether the line end is kept and whether a
    // length is accepted.
    registerBuiltin("fgetl", [](Context &ctx, Args &args, int) { return readLine(ctx, args, "fgetl", false); });
    registerBuiltin("fgets", [](Context &ctx, Args &args, int) { return readLine(ctx, args, "fgets", true); });
    registerBuiltin("feof", feofCall);
    registerBuiltin("frewind", frewindCall);
    registerBuiltin("ftell", ftellCall);
    registerBuiltin("fseek", fseekCall);
    registerBuiltin("fileread", fileread);
}

}  // namespace lang
