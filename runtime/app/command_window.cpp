#include "command_window.h"

#include <cstdio>
#include <functional>
#include <string>

#include "command_history.h"
#include "console_line_editor.h"
#include "standard_streams.h"
#include "unfinished_input.h"

namespace {

constexpr const char *kPrompt = ">> ";
constexpr const char *kContinuationPrompt = ".. ";

using LineSource = std::function<LineEnd(std::string_view prompt, std::string &line)>;

// A line of any length from a pipe or a file.  A console that is not ours
// to edit delivers Ctrl-D as a character: a line of it alone ends the
// input there too.
LineEnd readPlainLine(std::string_view prompt, std::string &line)
{
    std::fwrite(prompt.data(), 1, prompt.size(), stdout);
    std::fflush(stdout);
    line.clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF && line.empty()) return LineEnd::EndOfInput;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line == "\x04" ? LineEnd::EndOfInput : LineEnd::Entered;
}

// Reads commands until the input ends or one of them asks to quit.  Lines
// are gathered until they make a whole command; a cleared line drops what
// was gathered.
int promptLoop(lang::Session &session, const LineSource &readLine, CommandHistory *history)
{
    std::string line, pending;
    for (;;) {
        LineEnd end = readLine(pending.empty() ? kPrompt : kContinuationPrompt, line);
        if (end == LineEnd::EndOfInput) break;
        if (end == LineEnd::Cleared) {
            pending.clear();
            continue;
        }
        if (history) history->add(line);
        pending += line + "\n";
        if (needsMoreInput(pending)) continue;
        session.eval(pending);
        pending.clear();
        if (session.quitRequested()) return session.exitCode();
    }
    // Typed text stops at Ctrl-D; piped text that ends inside a block is
    // run all the same, so that its error shows.
    if (!pending.empty() && !history) session.eval(pending);
    return session.quitRequested() ? session.exitCode() : 0;
}

}  // namespace

int runCommandWindow(lang::Session &session)
{
    if (isConsole(STD_INPUT_HANDLE) && isConsole(STD_OUTPUT_HANDLE)) {
        CommandHistory history(historyFile());
        ConsoleLineEditor editor(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), history);
        return promptLoop(
            session, [&editor](std::string_view prompt, std::string &line) { return editor.read(prompt, line); },
            &history);
    }
    int code = promptLoop(session, readPlainLine, nullptr);
    std::fputs("\n", stdout);
    return code;
}
