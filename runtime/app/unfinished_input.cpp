#include "unfinished_input.h"

#include <cctype>
#include <string>

namespace {

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool opensBlock(const std::string &word)
{
    return word == "if" || word == "for" || word == "while" || word == "switch" || word == "try" ||
           word == "function";
}

// A quote after a value is a transpose, elsewhere it starts a text.
bool quoteIsTranspose(char prev)
{
    return isWordChar(prev) || prev == ')' || prev == ']' || prev == '}' || prev == '\'' || prev == '.';
}

// Walks the text once, keeping what is still open at its end.  Words inside
// texts and comments do not count, nor an `end` inside brackets (an index's
// last element), nor a keyword after a dot (a field name).  A text left
// unterminated ends at its line: the parser reports it.
class Scan {
public:
    explicit Scan(std::string_view text) : s_(text)
    {
        while (k_ < s_.size()) step();
        flushWord();
    }

    bool unfinished() const { return blocks_ > 0 || brackets_ > 0 || continued_ || openComment_; }

private:
    std::string_view s_;
    size_t k_ = 0;
    int blocks_ = 0;
    int brackets_ = 0;
    bool continued_ = false;  // the last line ended in "..."
    bool openComment_ = false;  // a "%{" block comment with no "%}" yet
    std::string word_;
    char prev_ = ' ';
    bool afterDot_ = false;

    void flushWord()
    {
        if (!word_.empty() && !afterDot_) {
            if (opensBlock(word_)) ++blocks_;
            else if (word_ == "end" && brackets_ == 0) --blocks_;
        }
        word_.clear();
    }

    void skipToLineEnd()
    {
        while (k_ < s_.size() && s_[k_] != '\n') ++k_;
    }

    bool restOfLineIsBlank(size_t from) const
    {
        size_t end = s_.find('\n', from);
        std::string_view rest = s_.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        return rest.find_first_not_of(" \t\r") == std::string_view::npos;
    }

    void skipBlockComment()
    {
        size_t close = s_.find("%}", k_ + 2);
        openComment_ = close == std::string_view::npos;
        k_ = openComment_ ? s_.size() : close + 2;
        prev_ = ' ';
    }

    void skipText(char quote)
    {
        ++k_;
        while (k_ < s_.size() && s_[k_] != '\n') {
            if (s_[k_] == quote) {
                if (k_ + 1 < s_.size() && s_[k_ + 1] == quote) k_ += 2;  // a doubled quote stands for itself
                else break;
            } else {
                ++k_;
            }
        }
        ++k_;
        prev_ = quote;  // a text is a value: a quote right after it transposes
    }

    void step()
    {
        char c = s_[k_];
        if (isWordChar(c)) {
            if (word_.empty()) afterDot_ = prev_ == '.';
            word_ += c;
            prev_ = c;
            ++k_;
            return;
        }
        flushWord();
        if (c == '.' && s_.substr(k_, 3) == "...") {
            skipToLineEnd();
            continued_ = s_.find_first_not_of(" \t\r\n", k_) == std::string_view::npos;
            prev_ = ' ';
            return;
        }
        if (c == '%' && s_.substr(k_, 2) == "%{" && restOfLineIsBlank(k_ + 2)) return skipBlockComment();
        if (c == '%' || (c == '#' && brackets_ == 0)) {
            skipToLineEnd();
            prev_ = ' ';
            return;
        }
        if (c == '"' || (c == '\'' && !quoteIsTranspose(prev_))) return skipText(c);
        if (c == '(' || c == '[' || c == '{') ++brackets_;
        if ((c == ')' || c == ']' || c == '}') && brackets_ > 0) --brackets_;
        if (c != ' ' && c != '\t') prev_ = c;
        else prev_ = ' ';
        ++k_;
    }
};

}  // namespace

bool needsMoreInput(std::string_view text) { return Scan(text).unfinished(); }
