// Builds the statement tree of a command text.
#ifndef TARVEK_LANG_PARSER_H
#define TARVEK_LANG_PARSER_H

#include <string_view>

#include "ast.h"
#include "lexer.h"

namespace lang {

// Throws lang::Error with the line and what was expected.
Block parse(std::string_view text, const CommandWordTest &isCommandWord);

}  // namespace lang

#endif
