/*
 * Splits a scanf-like format into pieces and reads numbers from text at a moving position. The
 * number readers take pos by reference, confine themselves to a field of at most width characters
 * and, on failure, leave both pos and out untouched. They do not skip leading white space, so
 * skipScanSpace has to run first where it is allowed. A width of npos means no limit, both here
 * and in the pieces that parseScanFormat makes.
 */
#include "scan_format.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "error.h"

namespace lang {

namespace {

bool isDigitAt(const std::string &s, size_t pos, size_t end)
{
    return pos < end && std::isdigit(static_cast<unsigned char>(s[pos]));
}

size_t digitsFrom(const std::string &s, size_t pos, size_t end)
{
    while (isDigitAt(s, pos, end)) ++pos;
    return pos;
}

// Ignores the case of the text only, so word itself must be given in lower case. Text following
// the word is not looked at.
bool wordAt(const std::string &s, size_t pos, size_t end, const char *word)
{
    size_t k = 0;
    for (; word[k]; ++k)
        if (pos + k >= end || std::tolower(static_cast<unsigned char>(s[pos + k])) != word[k]) return false;
    return true;
}

size_t fieldEnd(const std::string &s, size_t pos, size_t width)
{
    // Comparing width with what remains avoids the overflow that pos + width could have. This
    // needs pos <= s.size(), or the subtraction wraps around.
    return width == std::string::npos || width > s.size() - pos ? s.size() : pos + width;
}

}  // namespace

bool isScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void skipScanSpace(const std::string &s, size_t &pos)
{
    while (pos < s.size() && isScanSpace(s[pos])) ++pos;
}

bool scanInteger(const std::string &s, size_t &pos, size_t width, double &out)
{
    size_t end = fieldEnd(s, pos, width), p = pos;
    if (p < end && (s[p] == '+' || s[p] == '-')) ++p;
    size_t digitsEnd = digitsFrom(s, p, end);
    if (digitsEnd == p) return false;
    // Going through strtod lets a long run of digits round to the nearest double instead of
    // overflowing an integer type.
    out = std::strtod(s.substr(pos, digitsEnd - pos).c_str(), nullptr);
    pos = digitsEnd;
    return true;
}

bool scanReal(const std::string &s, size_t &pos, size_t width, double &out)
{
    size_t end = fieldEnd(s, pos, width), p = pos;
    bool negative = false;
    if (p < end && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
    if (wordAt(s, p, end, "inf") || wordAt(s, p, end, "nan")) {
        bool inf = std::tolower(static_cast<unsigned char>(s[p])) == 'i';
        out = inf ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
        if (negative) out = -out;
        // Both words have three letters, so "infinity" is read as "inf" and leaves "inity" unread.
        pos = p + 3;
        return true;
    }
    size_t whole = digitsFrom(s, p, end), q = whole;
    if (q < end && s[q] == '.') q = digitsFrom(s, q + 1, end);
    // A point counts as one character without being a digit: "." gives length 1 and fails, while
    // "5." and ".5" give 2 and pass.
    if (q - p <= (q > whole ? 1u : 0u)) return false;  // no digit at all
    if (q < end && (s[q] == 'e' || s[q] == 'E')) {
        size_t e = q + 1;
        if (e < end && (s[e] == '+' || s[e] == '-')) ++e;
        // The exponent is taken only if a digit follows it. "2e+" therefore reads as 2 and leaves
        // pos at the 'e'.
        if (isDigitAt(s, e, end)) q = digitsFrom(s, e, end);
    }
    out = std::strtod(s.substr(pos, q - pos).c_str(), nullptr);
    pos = q;
    return true;
}

std::vector<ScanPiece> parseScanFormat(const std::string &format, const char *fname)
{
    std::vector<ScanPiece> pieces;
    for (size_t k = 0; k < format.size();) {
        char c = format[k];
        if (isScanSpace(c)) {
            while (k < format.size() && isScanSpace(format[k])) ++k;
            pieces.push_back({ScanPiece::Kind::Space, "", std::string::npos, false});
            continue;
        }
        if (c != '%' || (k + 1 < format.size() && format[k + 1] == '%')) {
            // Neighbouring literal characters share one piece, and "%%" adds a single '%', so
            // "a%%b" becomes the one literal "a%b".
            if (pieces.empty() || pieces.back().kind != ScanPiece::Kind::Literal)
                pieces.push_back({ScanPiece::Kind::Literal, "", std::string::npos, false});
            pieces.back().literal += c;
            k += c == '%' ? 2 : 1;
            continue;
        }
        ScanPiece piece{ScanPiece::Kind::Integer, "", std::string::npos, false};
        ++k;
        if (k < format.size() && format[k] == '*') {
            piece.skipped = true;
            ++k;
        }
        size_t digits = k;
        while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) ++k;
        if (k > digits) piece.width = std::strtoul(format.substr(digits, k - digits).c_str(), nullptr, 10);
        if (k < format.size() && format[k] == '.') {  // a precision means nothing when reading
            ++k;
            while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) ++k;
        }
        if (k < format.size() && (format[k] == 'l' || format[k] == 'h')) ++k;
        // A format that ends inside a conversion gives '\0' here, which falls to the default case
        // and raises.
        char conv = k < format.size() ? format[k++] : '\0';
        switch (conv) {
        case 'd': case 'i': case 'u': piece.kind = ScanPiece::Kind::Integer; break;
        case 'f': case 'e': case 'g': case 'n': piece.kind = ScanPiece::Kind::Real; break;
        case 's': piece.kind = ScanPiece::Kind::Word; break;
        case 'c': piece.kind = ScanPiece::Kind::Chars; break;
        default:
            raise(std::string(fname) + ": '%" + (conv ? std::string(1, conv) : std::string()) +
                  "' is not a conversion it reads; use %d, %f, %g, %e, %s or %c.");
        }
        // Without digits the width is still npos, so only a written zero, as in "%0d", is refused
        // here.
        if (piece.width == 0) raise(std::string(fname) + ": a field width must be at least 1.");
        pieces.push_back(piece);
    }
    return pieces;
}

}  // namespace lang
