// Reading values out of text by a scanf-like format, for sscanf and
// textscan: the format's pieces, and matchers that take one field from a
// position in the text.  A matcher that fails leaves the position alone.
#ifndef TARVEK_LANG_SCAN_FORMAT_H
#define TARVEK_LANG_SCAN_FORMAT_H

#include <cstddef>
#include <string>
#include <vector>

namespace lang {

struct ScanPiece {
    enum class Kind { Space, Literal, Integer, Real, Word, Chars } kind;
    std::string literal;              // Literal only
    size_t width = std::string::npos; // the most characters a field takes
    bool skipped = false;             // %*d: matched, not kept
};

// The pieces of a format (its escapes already replaced); raises
// "fname: ..." for a conversion it does not know.
std::vector<ScanPiece> parseScanFormat(const std::string &format, const char *fname);

bool isScanSpace(char c);
void skipScanSpace(const std::string &s, size_t &pos);
// [+-]digits, and a decimal number with an optional exponent (also Inf
// and NaN), taking at most width characters; false when nothing matches.
bool scanInteger(const std::string &s, size_t &pos, size_t width, double &out);
bool scanReal(const std::string &s, size_t &pos, size_t width, double &out);

}  // namespace lang

#endif
