/*
 * Scans the text from front to back and appends tokens to one list, which tokenize() hands back.
 * run() repeats step(), which skips a blank, comment or continuation, or passes on to the reader
 * for whatever starts at pos_. The stack of open brackets and the note of blanks before the next
 * token make the reading depend on context. Together with the last token they decide whether a
 * blank splits matrix elements, whether a quote transposes or opens text, and whether a name
 * starts a command. Malformed text ends the scan through raise().
 */
#include "lexer.h"

#include <cctype>
#include <cstdlib>

#include "error.h"
#include "names.h"

namespace lang {

namespace {

// The cast matters: the <cctype> functions are undefined for a negative char, which a byte above
// 127 can be.
bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Good for one run, since run() moves the tokens out. It keeps a view of the text and a reference
// to the test, so both must outlive it.
class Lexer {
public:
    // A UTF-8 byte-order mark, which some editors put at the start of a
    // saved file, is not part of the text.
    Lexer(std::string_view text, const CommandWordTest &isCommandWord)
        : s_(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text), isCommandWord_(isCommandWord)
    {
    }

    std::vector<Token> run()
    {
        while (pos_ < s_.size()) step();
        // The innermost open bracket is the one reported, with the line it opened on rather than
        // the last line of the text.
        if (!brackets_.empty())
            raise("Parse error at line " + std::to_string(bracketLines_.back()) + ": unbalanced brackets: '" +
                  brackets_.back() + "' is not closed.");
        push(Tok::End, "");
        return std::move(out_);
    }

private:
    std::string_view s_;
    const CommandWordTest &isCommandWord_;
    size_t pos_ = 0;
    int line_ = 1;
    // Set by blanks, line breaks and continuations, then copied into the next token and cleared.
    bool space_ = false;
    // A stack of the opening characters, innermost last; it grows and shrinks in step with
    // bracketLines_.
    std::string brackets_;
    std::vector<int> bracketLines_;  // where each open bracket opened
    std::vector<Token> out_;

    std::string where() const { return "Parse error at line " + std::to_string(line_) + ": "; }
    // Gives '\0' past the end, so the readers can look ahead without checking bounds first.
    char peek(size_t k = 0) const { return pos_ + k < s_.size() ? s_[pos_ + k] : '\0'; }
    // Only the innermost bracket counts: in "[f(1, 2) 3]" blanks inside the parentheses separate
    // nothing, while the one before 3 does.
    bool inMatrix() const { return !brackets_.empty() && brackets_.back() != '('; }

    void push(Tok kind, std::string text)
    {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.line = line_;
        t.spaceBefore = space_;
        out_.push_back(std::move(t));
        space_ = false;
    }

    // Tells whether the last token can end an operand. Both the splitting of matrix elements and
    // the meaning of a single quote rest on this.
    bool lastEndsValue() const
    {
        if (out_.empty()) return false;
        const Token &t = out_.back();
        switch (t.kind) {
        case Tok::Number:
        case Tok::String:
        case Tok::Ident: return true;
        // Inside brackets `end` stands for a value, as in x(end)'; outside them it closes a block.
        case Tok::Keyword: return t.text == "end" && !brackets_.empty();
        case Tok::Op:
            return t.text == ")" || t.text == "]" || t.text == "}" || t.text == "'" || t.text == ".'";
        default: return false;
        }
    }

    bool atStatementStart() const
    {
        if (!brackets_.empty()) return false;
        if (out_.empty()) return true;
        Tok k = out_.back().kind;
        // A statement may follow `else` or `try` on the same line, but not a keyword such as `if`,
        // which leads into an expression.
        return k == Tok::Newline || k == Tok::Comma || k == Tok::Semicolon ||
               (k == Tok::Keyword && (out_.back().text == "else" || out_.back().text == "try"));
    }

    // In a matrix, white space between two values starts a new element
    // unless what follows is a binary operator written as such ("a - b").
    void separateElements()
    {
        if (!inMatrix() || !space_ || !lastEndsValue()) return;
        char c = peek(), d = peek(1);
        bool starts = false;
        // A sign that touches what follows it starts an element: "[a -b]" holds two, "[a - b]" and
        // "[a-b]" one.
        if (c == '+' || c == '-') starts = d != ' ' && d != '\t' && d != '=' ;
        else if (c == '\'' || c == '"' || c == '(' || c == '[' || c == '{' || c == '@')
            starts = true;
        else if (c == '~' || c == '!') starts = d != '=';
        else if (c == '.') starts = isDigit(d);
        else starts = isIdentChar(c);
        if (starts) {
            // push() clears space_, so it is put back for the element itself to record the blank
            // before it.
            bool saved = space_;
            push(Tok::Comma, ",");
            space_ = saved;
        }
    }

    void skipComment()
    {
        // A block comment opens only when the brace ends the line or the text; "%{ note" is an
        // ordinary line comment.
        bool block = peek(1) == '{' && (pos_ + 2 >= s_.size() || s_[pos_ + 2] == '\n' ||
                                        s_[pos_ + 2] == '\r');
        if (!block) {
            while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            // The line break is left unread, so that step() still ends the statement or the matrix
            // row there.
            return;
        }
        // The first "%}" closes the block, so blocks do not nest; without one the comment runs to
        // the end of the text. Its line breaks are counted to keep later line numbers right.
        size_t close = s_.find("%}", pos_);
        size_t stop = close == std::string_view::npos ? s_.size() : close + 2;
        for (; pos_ < stop; ++pos_)
            if (s_[pos_] == '\n') ++line_;
    }

    // Ends a row inside a matrix, a statement outside brackets, and nothing inside parentheses.
    // The line count moves first, so the token pushed here carries the number of the line that
    // begins.
    void newline()
    {
        ++pos_;
        ++line_;
        if (inMatrix()) {
            // No semicolon is added where it would make an empty row: "[1 2\n\n3]" gives two rows.
            // After a comma the row simply goes on in the next line.
            if (!out_.empty() && out_.back().kind != Tok::Semicolon && out_.back().text != "[" &&
                out_.back().text != "{" && out_.back().kind != Tok::Comma)
                push(Tok::Semicolon, ";");
        } else if (brackets_.empty()) {
            push(Tok::Newline, "\n");
        }
        space_ = true;
    }

    void step()
    {
        char c = peek();
        if (c == ' ' || c == '\t' || c == '\r') {
            ++pos_;
            space_ = true;
            return;
        }
        if (c == '\n') return newline();
        if (c == '%' || (c == '#' && brackets_.empty())) return skipComment();
        // A continuation swallows its line break, so no row or statement ends; it counts as a
        // blank, and "[1 ...\n2]" still gets its comma. This has to come before the operators,
        // which would take the dots singly.
        if (c == '.' && peek(1) == '.' && peek(2) == '.') {
            while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            if (pos_ < s_.size()) {
                ++pos_;
                ++line_;
            }
            space_ = true;
            return;
        }
        // Has to run before the token is read, while space_ and the last token still describe what
        // lies before it.
        separateElements();
        if (isDigit(c) || (c == '.' && isDigit(peek(1)))) return number();
        if (isIdentStart(c)) return word();
        if (c == '"') return string('"');
        if (c == '\'') {
            // After a value the quote transposes, as in "x'"; in "[a 'b']" the blank makes it open
            // text instead.
            if (lastEndsValue() && !(space_ && inMatrix())) {
                ++pos_;
                return push(Tok::Op, "'");
            }
            return string('\'');
        }
        operatorToken();
    }

    void number()
    {
        size_t start = pos_;
        while (isDigit(peek())) ++pos_;
        // The dot belongs to the number unless it begins an operator: "2.*x" reads as 2 and ".*",
        // but "2.5" as one number.
        if (peek() == '.' && !(peek(1) == '*' || peek(1) == '/' || peek(1) == '\\' ||
                               peek(1) == '^' || peek(1) == '\'')) {
            ++pos_;
            while (isDigit(peek())) ++pos_;
        }
        if ((peek() == 'e' || peek() == 'E') &&
            (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
            // Passes the e and either the sign or the first digit of the exponent.
            pos_ += 2;
            while (isDigit(peek())) ++pos_;
        }
        // strtod needs a terminated string, which a piece of the view is not.
        std::string digits(s_.substr(start, pos_ - start));
        Token t;
        t.kind = Tok::Number;
        t.number = std::strtod(digits.c_str(), nullptr);
        t.text = digits;
        t.line = line_;
        t.spaceBefore = space_;
        // The unit sets the flag but stays out of the text: "3i" has text "3". A longer word, as
        // in "3in", is refused below.
        if ((peek() == 'i' || peek() == 'j') && !isIdentChar(peek(1))) {
            ++pos_;
            t.imag = true;
        }
        if (isIdentStart(peek()))
            raise(where() + "unexpected text '" + std::string(s_.substr(start, pos_ - start + 1)) +
                  "' after a number.");
        out_.push_back(std::move(t));
        space_ = false;
    }

    void word()
    {
        size_t start = pos_;
        while (isIdentChar(peek())) ++pos_;
        std::string w(s_.substr(start, pos_ - start));
        // Keywords go first, so none can become a command or an identifier.
        if (isKeyword(w)) return push(Tok::Keyword, w);
        // An empty test function means no command form at all; calling it would throw.
        if (atStatementStart() && isCommandWord_ && isCommandWord_(w) && commandFollows())
            return command(std::move(w));
        push(Tok::Ident, std::move(w));
    }

    // "hold on": the name, white space, then something that is not an
    // assignment, an index or an operator used as such.
    bool commandFollows() const
    {
        // Looks ahead with its own position, since the name may turn out to be a plain identifier.
        size_t p = pos_;
        if (p >= s_.size() || (s_[p] != ' ' && s_[p] != '\t')) return false;
        while (p < s_.size() && (s_[p] == ' ' || s_[p] == '\t')) ++p;
        if (p >= s_.size()) return false;
        char c = s_[p];
        char d = p + 1 < s_.size() ? s_[p + 1] : '\0';
        if (c == '\n' || c == '\r' || c == ';' || c == ',' || c == '%') return false;
        if (c == '=' && d != '=') return false;
        if (c == '(') return false;
        bool opChar = std::string_view("+-*/\\^<>=&|~.:").find(c) != std::string_view::npos;
        // Blanks on both sides mark an operator: "hold - x" is an expression, "hold -x" a command
        // with the word "-x".
        if (opChar && (d == ' ' || d == '\t' || (d == '=' && (p + 2 >= s_.size() || s_[p + 2] == ' '))))
            return false;
        return true;
    }

    // Gathers the words as plain text up to a line break, semicolon, comma or a % that starts a
    // word. That character is left for step() to read.
    void command(std::string name)
    {
        Token t;
        t.kind = Tok::Command;
        t.text = std::move(name);
        t.line = line_;
        while (pos_ < s_.size()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
                continue;
            }
            if (c == '\n' || c == ';' || c == ',' || c == '%') break;
            std::string w;
            if (c == '\'') {
                ++pos_;
                for (;;) {
                    if (pos_ >= s_.size() || peek() == '\n')
                        raise(where() + "the quoted text is not terminated.");
                    if (peek() == '\'') {
                        // A doubled quote stands for one quote: 'it''s' gives it's.
                        if (peek(1) == '\'') {
                            w += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    w += s_[pos_++];
                }
            } else {
                while (pos_ < s_.size() && std::string_view(" \t\r\n;,").find(peek()) == std::string_view::npos)
                    w += s_[pos_++];
            }
            t.words.push_back(std::move(w));
        }
        out_.push_back(std::move(t));
        space_ = false;
    }

    // Copies the text as it stands, backslashes included; only a doubled quote is reduced to one.
    void string(char quote)
    {
        ++pos_;
        std::string text;
        for (;;) {
            if (pos_ >= s_.size() || peek() == '\n')
                raise(where() + "the text starting with " + quote + " is not terminated.");
            char c = s_[pos_];
            if (c == quote) {
                if (peek(1) == quote) {
                    text += quote;
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            text += c;
            ++pos_;
        }
        push(Tok::String, std::move(text));
    }

    void operatorToken()
    {
        static constexpr const char *kTwo[] = {".*", "./", ".\\", ".^", ".'", "==", "~=", "!=",
                                               "<=", ">=", "&&", "||"};
        // Pairs are tried before single characters, or "<=" would come out as "<" and "=". Both
        // spellings of "not" leave here as "~" and "~=".
        for (const char *op : kTwo)
            if (peek() == op[0] && peek(1) == op[1]) {
                pos_ += 2;
                return push(Tok::Op, op[0] == '!' ? "~=" : op);
            }
        char c = peek();
        if (std::string_view("+-*/\\^<>&|~!=:.@").find(c) != std::string_view::npos) {
            ++pos_;
            return push(Tok::Op, c == '!' ? "~" : std::string(1, c));
        }
        if (c == '(' || c == '[' || c == '{') {
            ++pos_;
            brackets_ += c;
            bracketLines_.push_back(line_);
            return push(Tok::Op, std::string(1, c));
        }
        if (c == ')' || c == ']' || c == '}') {
            char open = c == ')' ? '(' : c == ']' ? '[' : '{';
            // The closing bracket must match the innermost open one, so "(]" fails even though a
            // bracket is open.
            if (brackets_.empty() || brackets_.back() != open)
                raise(where() + "unbalanced or unexpected '" + std::string(1, c) + "'.");
            // A trailing separator before a closing bracket is no element.
            if (open != '(')
                while (!out_.empty() &&
                       (out_.back().kind == Tok::Comma || out_.back().kind == Tok::Semicolon))
                    out_.pop_back();
            brackets_.pop_back();
            bracketLines_.pop_back();
            ++pos_;
            return push(Tok::Op, std::string(1, c));
        }
        if (c == ',') {
            ++pos_;
            return push(Tok::Comma, ",");
        }
        if (c == ';') {
            ++pos_;
            return push(Tok::Semicolon, ";");
        }
        // A byte that does not print is shown by its number, for instance "code 7".
        std::string shown = std::isprint(static_cast<unsigned char>(c))
                                ? std::string(1, c)
                                : "code " + std::to_string(static_cast<unsigned char>(c));
        raise(where() + "the character '" + shown + "' is not valid here.");
    }
};

}  // namespace

// The tokens own their strings, so the text needs to live only until this returns.
std::vector<Token> tokenize(std::string_view text, const CommandWordTest &isCommandWord)
{
    return Lexer(text, isCommandWord).run();
}

}  // namespace lang
