// Reading numbers that a person typed or a file held: str2num and input
// take text such as "[1 2; 3 4]", "-1.5e3", "2+3i" or "Inf" this way.  The
// text may hold only number literals, the constants Inf, NaN, pi, eps,
// true and false, brackets, separators and arithmetic signs, so that no
// text read this way can call a function or run a command.
#ifndef TARVEK_LANG_NUMBER_LITERALS_H
#define TARVEK_LANG_NUMBER_LITERALS_H

#include <string>

#include "value.h"

namespace lang {

// False (and out untouched) when the text holds anything else or does not
// evaluate.
bool parseNumberText(const std::string &text, Value &out);

}  // namespace lang

#endif
