// Reads a line at a console key by key, so that the prompt can tell an
// end of input (Ctrl-D on an empty line) and a cleared line (Ctrl-C) from
// a typed one, and can walk the history with the arrow keys.  Ordinary
// editing: left/right, Home/End (Ctrl-A/Ctrl-E), Backspace, Delete.
#ifndef TARVEK_APP_CONSOLE_LINE_EDITOR_H
#define TARVEK_APP_CONSOLE_LINE_EDITOR_H

#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

#include "command_history.h"

enum class LineEnd { Entered, EndOfInput, Cleared };

class ConsoleLineEditor {
public:
    ConsoleLineEditor(HANDLE in, HANDLE out, const CommandHistory &history);
    // Shows the prompt and reads one line into `line` (in the console's
    // input code page).  The console's own modes are back in place when it
    // returns, so a running command is interrupted by Ctrl-C as usual.
    LineEnd read(std::string_view prompt, std::string &line);

private:
    HANDLE in_, out_;
    const CommandHistory &history_;
    std::wstring prompt_;
    std::wstring line_;
    size_t cursor_ = 0;
    size_t shown_ = 0;          // characters of the line on screen
    size_t historyAt_ = 0;      // lines().size() when not walking the history
    std::wstring draft_;        // what was typed before walking the history

    std::vector<KEY_EVENT_RECORD> keys_;  // read from the console, not yet handled
    size_t next_ = 0;

    bool fetchKeys();
    void write(std::wstring_view text);
    void redraw();
    void recall(size_t at);
    bool handleKey(const KEY_EVENT_RECORD &key, LineEnd &end);
};

#endif
