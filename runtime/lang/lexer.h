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
    // Where the token stands in the text: [start, stop).  The lexer's own
    // separators stand empty where they were inserted.
    size_t start = 0;
    size_t stop = 0;
};

// True for names that may be used in command form (`hold on`).
using CommandWordTest = std::function<bool(std::string_view name)>;

// Throws lang::Error on malformed text (an unterminated string, a stray
// character); the message names `origin` (a file) when it is given.
std::vector<Token> tokenize(std::string_view text, const CommandWordTest &isCommandWord,
                            std::string_view origin = {});

// "Parse error at line 3: " or "Parse error in f.tks at line 3: ".
std::string parseErrorPrefix(std::string_view origin, int line);

}  // namespace lang

#endif
