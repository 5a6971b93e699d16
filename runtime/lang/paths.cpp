/*
 * Validates file name arguments, matches names against wildcard patterns and turns the last system
 * error into text. Separators and letter case follow the platform through _WIN32 branches. The
 * functions keep no state of their own, but systemReason reads errno, so it has to run before
 * another library call can change it.
 */
#include "paths.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "builtins.h"

namespace lang {

bool isSeparator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

std::string argPath(const std::vector<Value> &args, size_t k, const char *fname)
{
    std::string name = argText(args, k, fname);
    if (name.empty()) raise(std::string(fname) + ": the file name is empty.");
    if (name.find('\0') != std::string::npos)
        raise(std::string(fname) + ": the file name holds a zero character.");
    return name;
}

bool hasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

// File names on Windows match whatever their letters' case.
bool sameLetter(char a, char b)
{
#ifdef _WIN32
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
#else
    return a == b;
#endif
}

// Backtracks to the last '*' only, so the work stays proportional to the
// lengths multiplied, whatever the pattern.
bool matchesPattern(std::string_view name, std::string_view pattern)
{
    size_t n = 0, p = 0, starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || sameLetter(pattern[p], name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::string_view::npos) {
            // On a mismatch the last star swallows one more character and matching resumes behind
            // it. With "*ab" on "aab", the 'b' fails against the second 'a', so n restarts at 1
            // and the rest fits.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string systemReason() { return std::strerror(errno); }

}  // namespace lang
