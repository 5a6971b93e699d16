/*
 * Turns delimited text into a numeric matrix and back, and moves whole files to and from memory.
 * readGrid() cuts the text into lines and fields, converts each non-empty field with parseNumber()
 * and pads short rows; gridText() writes a matrix row by row. The functions that take fname put it
 * at the front of their error messages, so an error names the function the user called.
 */
#include "number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "error.h"
#include "paths.h"

namespace lang {

namespace {

std::string trimmed(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Blank lines are kept, so that an index still gives the line number in the file. A final line
// break adds no line: "1\n2\n" gives two.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Tabs count as blanks here: a file laid out by hand mixes them with spaces.
char guessDelimiter(const std::string &text)
{
    // A comma anywhere in the text wins over a semicolon, and header lines and comments count too.
    for (char d : {',', ';'})
        if (text.find(d) != std::string::npos) return d;
    return ' ';
}

// Runs of blanks separate as one, but any other delimiter keeps empty fields: "1,,3" gives three
// fields and "1," gives two.
std::vector<std::string> fieldsOf(const std::string &line, char delimiter)
{
    std::vector<std::string> fields;
    if (delimiter == ' ') {
        size_t k = 0;
        while (k < line.size()) {
            size_t a = line.find_first_not_of(" \t\r", k);
            if (a == std::string::npos) break;
            size_t b = line.find_first_of(" \t\r", a);
            if (b == std::string::npos) b = line.size();
            fields.push_back(line.substr(a, b - a));
            k = b;
        }
        return fields;
    }
    size_t start = 0;
    for (;;) {
        size_t end = line.find(delimiter, start);
        fields.push_back(trimmed(line.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return fields;
}

}  // namespace

// The whole field must be one number. On false, out may already have been overwritten.
bool parseNumber(const std::string &field, double &out)
{
    if (field == "Inf" || field == "inf" || field == "+Inf") out = INFINITY;
    else if (field == "-Inf" || field == "-inf") out = -INFINITY;
    else if (field == "NaN" || field == "nan") out = NAN;
    else {
        // Decimal numbers only: the library would also take hexadecimal and "infinity".
        if (field.empty() || field.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
        char *end = nullptr;
        out = std::strtod(field.c_str(), &end);
        // "1-2" passes the character check, but strtod stops after the 1, so the field is refused.
        return end == field.c_str() + field.size();
    }
    return true;
}

// An empty field takes the value how.missing; a field that is not a number becomes NaN or raises,
// depending on how.textAsNaN.
Value readGrid(const std::string &text, const GridReading &how, const char *fname)
{
    char delimiter = how.delimiter ? how.delimiter : guessDelimiter(text);
    std::vector<std::vector<double>> rows;
    std::vector<std::string> lines = linesOf(text);
    size_t width = 0;
    // Skipped header lines still count, so n + 1 in the message is the line in the file.
    for (size_t n = how.headerLines; n < lines.size(); ++n) {
        // Without a % find() gives npos, and the whole line is kept.
        if (how.percentComments) lines[n] = lines[n].substr(0, lines[n].find('%'));
        if (trimmed(lines[n]).empty()) continue;
        std::vector<double> row;
        bool anyNumber = false;
        for (const std::string &field : fieldsOf(lines[n], delimiter)) {
            double v = how.missing;
            if (field.empty()) {
            } else if (parseNumber(field, v)) {
                anyNumber = true;
            } else if (how.textAsNaN) {
                v = NAN;
            } else {
                raise(std::string(fname) + ": the field '" + field + "' on line " + std::to_string(n + 1) + " is not a number.");
            }
            row.push_back(v);
        }
        // Lines without a number, such as column titles, are dropped only until the first row is
        // stored; later ones become rows of NaN.
        if (how.textAsNaN && !anyNumber && rows.empty()) continue;
        width = std::max(width, row.size());
        rows.push_back(std::move(row));
    }
    Value m = Value::zeros(Dims(rows.size(), rows.empty() ? 0 : width));
    double *p = m.re();
    // Values are stored column by column: with 2 rows, row 1 and column 2, counted from 0, land at
    // 1 + 2 * 2 = 5. Rows shorter than the widest are filled with how.missing.
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < width; ++j) p[i + j * rows.size()] = j < rows[i].size() ? rows[i][j] : how.missing;
    return m;
}

std::string gridText(const Value &m, const std::string &delimiter, const std::string &format, int digits,
                     const char *fname)
{
    if (!(m.isNumeric() || m.isLogical()) || m.isSparse() || m.isComplex() || m.dims().count > 2)
        raise(std::string(fname) + ": only a real numeric or logical matrix can be written as text, not a " +
              (m.isComplex() ? std::string("complex ") : std::string()) + m.className() + " " + m.dims().text() +
              " value.");
    std::string out;
    char buf[128];
    for (uint64_t i = 0; i < m.rows(); ++i) {
        for (uint64_t j = 0; j < m.cols(); ++j) {
            double v = m.elementAsDouble(i + j * m.rows());
            if (j) out += delimiter;
            // NaN and infinities are spelled out here in a form parseNumber() reads back, whatever
            // the format.
            if (std::isnan(v)) out += "NaN";
            else if (std::isinf(v)) out += v > 0 ? "Inf" : "-Inf";
            else if (!format.empty()) {
                std::snprintf(buf, sizeof buf, format.c_str(), v);
                out += buf;
            } else if (v == std::floor(v) && std::fabs(v) < 1e15) {
                // Whole numbers below 1e15 are written in full, so 1000000 does not turn into
                // 1e+06 when digits is small.
                std::snprintf(buf, sizeof buf, "%.0f", v);
                out += buf;
            } else {
                // Here digits counts significant digits: with 5, 3.14159265 becomes 3.1416.
                std::snprintf(buf, sizeof buf, "%.*g", digits, v);
                out += buf;
            }
        }
        out += '\n';
    }
    return out;
}

std::string readWholeFile(const std::string &name, const char *fname)
{
    std::error_code ec;
    // Checked first because some systems let a folder be opened for reading and fail only at the
    // read.
    if (std::filesystem::is_directory(name, ec)) raise(std::string(fname) + ": '" + name + "' is a folder, not a file.");
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(name.c_str(), "rb"), std::fclose);
    if (!f) raise(std::string(fname) + ": cannot open the file '" + name + "': " + systemReason() + ".");
    std::string bytes;
    char block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f.get())) > 0) {
        // The limit is tested before the block is added, so the buffer never grows past it.
        if (bytes.size() + got > arrayByteLimit()) raise(std::string(fname) + ": the file '" + name + "' is too large to read.");
        bytes.append(block, got);
    }
    // fread gives 0 both at the end of the file and on an error; only ferror tells them apart.
    if (std::ferror(f.get())) raise(std::string(fname) + ": reading '" + name + "' failed: " + systemReason() + ".");
    return bytes;
}

void writeWholeFile(const std::string &name, const std::string &bytes, bool append, const char *fname)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(name.c_str(), append ? "ab" : "wb"), std::fclose);
    if (!f) raise(std::string(fname) + ": cannot open the file '" + name + "' for writing: " + systemReason() + ".");
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so its result counts as well. fclose
    // stands first so that it runs even after a short write, and release() keeps the file from
    // being closed twice.
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) raise(std::string(fname) + ": writing '" + name + "' failed: " + systemReason() + ".");
}

}  // namespace lang
