// What every built-in that takes a file or folder name shares: the check
// of the name itself, the separator of the platform and name patterns.
#ifndef TARVEK_LANG_PATHS_H
#define TARVEK_LANG_PATHS_H

#include <string>
#include <string_view>
#include <vector>

#include "value.h"

namespace lang {

#ifdef _WIN32
constexpr char kFileSeparator = '\\';
#else
constexpr char kFileSeparator = '/';
#endif

bool isSeparator(char c);

// Argument k as a file or folder name: text, not empty, and without a zero
// byte (the system would silently cut the name there and act on another
// file).  Raises "fname: ..." otherwise.
std::string argPath(const std::vector<Value> &args, size_t k, const char *fname);

// '*' stands for any run of characters and '?' for one.
bool hasWildcard(std::string_view pattern);
bool matchesPattern(std::string_view name, std::string_view pattern);

// The text of the last system error, for messages.
std::string systemReason();

}  // namespace lang

#endif
