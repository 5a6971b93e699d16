/*
 * Checks the text against a short list of permitted words and characters, then lets a temporary
 * session evaluate it as a matrix. The check must come first, because it alone keeps other names
 * away from the evaluator.
 */
#include "number_literals.h"

#include <cctype>

#include "session.h"

namespace lang {

namespace {

bool allowedWord(const std::string &w)
{
    for (const char *name : {"Inf", "inf", "NaN", "nan", "pi", "eps", "true", "false", "i", "j"})
        if (w == name) return true;
    return false;
}

// An exponent or imaginary unit glued to the digits before it: 1e5, 2.5E-3, 3i.
bool numberSuffix(const std::string &text, size_t start, const std::string &w)
{
    // The suffix must touch a digit or a dot, so "e5" on its own is refused.
    if (start == 0 || !(std::isdigit(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '.')) return false;
    if (w == "i" || w == "j") return true;
    if (w[0] != 'e' && w[0] != 'E') return false;
    size_t k = 1;
    while (k < w.size() && std::isdigit(static_cast<unsigned char>(w[k]))) ++k;
    // Takes "e5" and "e5i". In "2.5E-3" the word is just "E"; the sign and the 3 are checked as
    // single characters.
    return k == w.size() || (k + 1 == w.size() && (w[k] == 'i' || w[k] == 'j'));
}

bool onlyNumberText(const std::string &text)
{
    for (size_t p = 0; p < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[p]);
        if (std::isalpha(c) || c == '_') {
            size_t q = p;
            while (q < text.size() && (std::isalnum(static_cast<unsigned char>(text[q])) || text[q] == '_')) ++q;
            std::string w = text.substr(p, q - p);
            if (!allowedWord(w) && !numberSuffix(text, p, w)) return false;
            p = q;
            continue;
        }
        if (!(std::isdigit(c) || std::isspace(c) || std::string(".,;[]()+-*/^").find(static_cast<char>(c)) != std::string::npos))
            return false;
        ++p;
    }
    return true;
}

}  // namespace

bool parseNumberText(const std::string &text, Value &out)
{
    if (!onlyNumberText(text)) return false;
    // A fresh session keeps the caller's variables out of the evaluation, and its output is
    // discarded.
    Session session;
    session.setOutput([](std::string_view) {});
    if (!session.eval("value = [" + text + "];")) return false;
    std::optional<Value> v = session.getVariable("value");
    if (!v) return false;
    out = *v;
    return true;
}

}  // namespace lang
