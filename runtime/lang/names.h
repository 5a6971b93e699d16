// The one rule for the names of variables and fields, wherever a name
// comes from: the language itself, a module putting a variable, an engine
// client putting or getting one.  A name that passes can be typed back at
// the prompt, so nothing can hold a variable the user cannot reach.
#ifndef TARVEK_LANG_NAMES_H
#define TARVEK_LANG_NAMES_H

#include <cstddef>
#include <string_view>

namespace lang {

constexpr size_t kMaxNameLength = 63;

bool isKeyword(std::string_view word);

// A letter, then letters, digits and underscores, at most kMaxNameLength
// of them, and not a keyword.
bool isValidName(std::string_view name);

}  // namespace lang

#endif
