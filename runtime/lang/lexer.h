// Splits command text into tokens.  Inside [] and {} white space between
// two values separates elements and a line break separates rows, so the
// lexer inserts the commas and semicolons that the parser then sees.
#ifndef TARVEK_LANG_LEXER_H
#define TARVEK_LANG_LEXER_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lang {

enum class Tok {
    End,        // end of text
    Newline,
    Comma,
    Semicolon,
    Number,     // value in number, imaginary flag in imag
    String,     // text in text
    Ident,      // text in text
    Keyword,    // text in text
    Command,    // command syntax: name in text, words in words
    Op,         // text in text: + - * / \ ^ .* ./ .\ .^ ' .' == ~= < <= > >= & | && || ~ ! = : ( ) [ ] { } . @
};

struct Token {
    Tok kind = Tok::End;
    std::string text;
    double number = 0.0;
    bool imag = false;
    std::vector<std::string> words;
    int line = 1;
    bool spaceBefore = false;
};

// True for names that may be used in command form (`hold on`).
using CommandWordTest = std::function<bool(std::string_view name)>;

// Throws lang::Error on malformed text (an unterminated string, a stray
// character).
std::vector<Token> tokenize(std::string_view text, const CommandWordTest &isCommandWord);

}  // namespace lang

#endif
