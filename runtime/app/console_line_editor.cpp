#include "console_line_editor.h"

namespace {

constexpr wchar_t kCtrlA = 1, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kBackspace = 8, kEnter = '\r';

std::wstring widen(std::string_view text, UINT codePage)
{
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string narrow(std::wstring_view text, UINT codePage)
{
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr,
                        nullptr);
    return bytes;
}

// A terminal in front of the console turns Ctrl-C into a signal whatever
// the console's modes say, and the signal reaches the program as a control
// event.  At the prompt that event becomes the key again, so the line is
// cleared like any other edit instead of interrupting a command that is
// not running.
BOOL WINAPI ctrlCAsKey(DWORD event)
{
    if (event != CTRL_C_EVENT) return FALSE;
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.wVirtualKeyCode = 'C';
    key.Event.KeyEvent.uChar.UnicodeChar = kCtrlC;
    key.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written;
    WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &key, 1, &written);
    return TRUE;
}

// Keys arrive one by one: no line buffering, no echo, and Ctrl-C as a key
// rather than a signal.  The console's modes and the program's own Ctrl-C
// handling come back however read() ends.
class RawKeys {
public:
    explicit RawKeys(HANDLE in) : in_(in)
    {
        GetConsoleMode(in_, &saved_);
        SetConsoleMode(in_, saved_ & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
        SetConsoleCtrlHandler(ctrlCAsKey, TRUE);
    }
    ~RawKeys()
    {
        SetConsoleCtrlHandler(ctrlCAsKey, FALSE);
        SetConsoleMode(in_, saved_);
    }
    RawKeys(const RawKeys &) = delete;
    RawKeys &operator=(const RawKeys &) = delete;

private:
    HANDLE in_;
    DWORD saved_ = 0;
};

}  // namespace

ConsoleLineEditor::ConsoleLineEditor(HANDLE in, HANDLE out, const CommandHistory &history)
    : in_(in), out_(out), history_(history)
{
}

void ConsoleLineEditor::write(std::wstring_view text)
{
    DWORD written;
    WriteConsoleW(out_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Rewrites the whole line from its start (blanking what a longer one left
// behind), then again up to the cursor to leave it there: carriage returns
// and plain text only, which every console draws the same way.
void ConsoleLineEditor::redraw()
{
    std::wstring text = L"\r" + prompt_ + line_;
    if (shown_ > line_.size()) text.append(shown_ - line_.size(), L' ');
    text += L"\r" + prompt_ + line_.substr(0, cursor_);
    write(text);
    shown_ = line_.size();
}

void ConsoleLineEditor::recall(size_t at)
{
    const auto &lines = history_.lines();
    if (historyAt_ == lines.size()) draft_ = line_;
    historyAt_ = at;
    line_ = at == lines.size() ? draft_ : widen(lines[at], GetConsoleCP());
    cursor_ = line_.size();
    redraw();
}

// False when the line is done, with `end` saying how.
bool ConsoleLineEditor::handleKey(const KEY_EVENT_RECORD &key, LineEnd &end)
{
    wchar_t c = key.uChar.UnicodeChar;
    switch (key.wVirtualKeyCode) {
    case VK_LEFT: if (cursor_ > 0) --cursor_; redraw(); return true;
    case VK_RIGHT: if (cursor_ < line_.size()) ++cursor_; redraw(); return true;
    case VK_HOME: cursor_ = 0; redraw(); return true;
    case VK_END: cursor_ = line_.size(); redraw(); return true;
    case VK_UP: if (historyAt_ > 0) recall(historyAt_ - 1); return true;
    case VK_DOWN: if (historyAt_ < history_.lines().size()) recall(historyAt_ + 1); return true;
    case VK_DELETE: if (cursor_ < line_.size()) line_.erase(cursor_, 1); redraw(); return true;
    default: break;
    }
    if (c == kEnter || key.wVirtualKeyCode == VK_RETURN) {
        write(L"\r\n");
        end = LineEnd::Entered;
        return false;
    }
    if (c == kCtrlC) {
        write(L"^C\r\n");
        end = LineEnd::Cleared;
        return false;
    }
    if (c == kCtrlD) {
        if (line_.empty()) {
            write(L"\r\n");
            end = LineEnd::EndOfInput;
            return false;
        }
        if (cursor_ < line_.size()) line_.erase(cursor_, 1);
    } else if (c == kBackspace) {
        if (cursor_ > 0) line_.erase(--cursor_, 1);
    } else if (c == kCtrlA) {
        cursor_ = 0;
    } else if (c == kCtrlE) {
        cursor_ = line_.size();
    } else if (c >= L' ' || c == L'\t') {
        line_.insert(cursor_++, 1, c);
    } else {
        return true;
    }
    redraw();
    return true;
}

// Key presses, each repeated as often as it says; what follows an Enter
// (pasted lines, typing ahead) waits for the next read.
bool ConsoleLineEditor::fetchKeys()
{
    INPUT_RECORD events[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(in_, events, 64, &got) || got == 0) return false;
    keys_.clear();
    next_ = 0;
    for (DWORD k = 0; k < got; ++k) {
        if (events[k].EventType != KEY_EVENT || !events[k].Event.KeyEvent.bKeyDown) continue;
        for (WORD r = 0; r < events[k].Event.KeyEvent.wRepeatCount; ++r) keys_.push_back(events[k].Event.KeyEvent);
    }
    return true;
}

LineEnd ConsoleLineEditor::read(std::string_view prompt, std::string &line)
{
    prompt_ = widen(prompt, GetConsoleOutputCP());
    line_.clear();
    cursor_ = shown_ = 0;
    historyAt_ = history_.lines().size();
    // Keys are raw before the prompt shows: a Ctrl-C typed as soon as it
    // appears clears the line.
    RawKeys raw(in_);
    write(prompt_);
    LineEnd end = LineEnd::EndOfInput;
    for (;;) {
        if (next_ == keys_.size() && !fetchKeys()) {
            write(L"\r\n");
            return LineEnd::EndOfInput;
        }
        while (next_ < keys_.size()) {
            if (handleKey(keys_[next_++], end)) continue;
            line = narrow(line_, GetConsoleCP());
            return end;
        }
    }
}
