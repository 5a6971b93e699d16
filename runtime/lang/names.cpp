#include "names.h"

namespace lang {

namespace {

constexpr const char *kKeywords[] = {"if",     "elseif", "else",   "end",       "for",
                                     "while",  "break",  "continue", "switch",  "case",
                                     "otherwise", "try", "catch",  "return",    "function"};

// Spelled out rather than taken from <cctype>: the answer must not depend
// on the locale, and a byte above 127 is never part of a name.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isNameChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

bool isKeyword(std::string_view word)
{
    for (const char *k : kKeywords)
        if (word == k) return true;
    return false;
}

bool isValidName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxNameLength || !isLetter(name[0])) return false;
    for (char c : name)
        if (!isNameChar(c)) return false;
    return !isKeyword(name);
}

}  // namespace lang
