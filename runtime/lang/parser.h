// Builds the statement tree of a command text.
#ifndef TARVEK_LANG_PARSER_H
#define TARVEK_LANG_PARSER_H

#include <string_view>

#include "ast.h"
#include "lexer.h"

namespace lang {

// Throws lang::Error with the line and what was expected; the message
// names `origin` (the file) when it is given.
Program parseProgram(std::string_view text, const CommandWordTest &isCommandWord, std::string_view origin = {});

}  // namespace lang

#endif
