// Matrices of numbers as lines of text: what the delimited-file built-ins,
// `save -ascii` and `load` of a text file share.
#ifndef TARVEK_LANG_NUMBER_TEXT_H
#define TARVEK_LANG_NUMBER_TEXT_H

#include <string>

#include "value.h"

namespace lang {

struct GridReading {
    // 0: told apart by the text (a comma, else a semicolon, else runs of
    // blanks); ' ' means runs of spaces and tabs.
    char delimiter = 0;
    // What an empty field or the missing end of a short row becomes.
    double missing = 0.0;
    // Text fields become NaN, and leading lines without any number are
    // taken as headers; otherwise a text field is an error.
    bool textAsNaN = false;
    // Lines skipped before the numbers start, whatever they hold.
    size_t headerLines = 0;
    // A '%' and what follows it on its line is a comment.
    bool percentComments = false;
};

// The numbers of a text; raises "fname: ..." for a field that is not a
// number (unless textAsNaN).
Value readGrid(const std::string &text, const GridReading &how, const char *fname);

// One line per row, the elements joined by the delimiter.  `format` is a
// printf conversion for one number, or empty for integers in full and
// other numbers to `digits` significant digits.  NaN and Inf are written
// as such.  Only real numeric and logical matrices; raises otherwise.
std::string gridText(const Value &m, const std::string &delimiter, const std::string &format, int digits,
                     const char *fname);

// "1.5" -> 1.5, also Inf, -Inf and NaN; false when the whole field is not one number.
bool parseNumber(const std::string &field, double &out);

// Reads a whole file as bytes; raises "fname: ..." when it cannot.
std::string readWholeFile(const std::string &name, const char *fname);
// Writes (or appends) bytes; raises "fname: ..." when it cannot.
void writeWholeFile(const std::string &name, const std::string &bytes, bool append, const char *fname);

}  // namespace lang

#endif
