#include "command_window.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {

constexpr const char *kPrompt = ">> ";

// A line of any length; false at the end of the input.
bool readLine(std::string &line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF) {
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
    return !line.empty();
}

// A block statement spans lines: keep reading while one is open.  Words
// inside quotes, comments and brackets (an index's end) do not count.
int openBlocks(const std::string &text)
{
    int depth = 0, brackets = 0;
    std::string word;
    auto flush = [&]() {
        if (word == "if" || word == "for" || word == "while" || word == "switch" || word == "try") ++depth;
        else if (word == "end" && brackets == 0) --depth;
        word.clear();
    };
    char prev = ' ';
    for (size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        bool transpose = std::isalnum(static_cast<unsigned char>(prev)) || prev == ')' || prev == ']' ||
                         prev == '}' || prev == '\'' || prev == '.';
        if (c == '\'' && !transpose) {
            flush();
            while (k + 1 < text.size() && text[k + 1] != '\'' && text[k + 1] != '\n') ++k;
            ++k;
            prev = ' ';
            continue;
        }
        if (c == '%') {
            flush();
            while (k + 1 < text.size() && text[k + 1] != '\n') ++k;
            prev = ' ';
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') word += c;
        else flush();
        if (c == '(' || c == '[' || c == '{') ++brackets;
        if ((c == ')' || c == ']' || c == '}') && brackets > 0) --brackets;
        prev = c;
    }
    flush();
    return depth;
}

}  // namespace

int runCommandWindow(lang::Session &session)
{
    std::string line, pending;
    for (;;) {
        std::fputs(pending.empty() ? kPrompt : "", stdout);
        std::fflush(stdout);
        if (!readLine(line)) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pending += line + "\n";
        if (openBlocks(pending) > 0) continue;
        session.eval(pending);
        pending.clear();
        if (session.quitRequested()) return session.exitCode();
    }
    if (!pending.empty()) session.eval(pending);
    std::fputs("\n", stdout);
    return session.quitRequested() ? session.exitCode() : 0;
}
