/*
 * Turns the host's bytes into wide text and splits a label into runs by raised or lowered level.
 * Bytes are decoded first, because the parser works on wide characters. TexReader walks the text
 * once with the cursor k_; step() takes one item and calls itself for groups and scripts, passing
 * the level down. append() joins neighbours at the same level, and plainText() puts the runs back
 * together without their levels.
 */
#include "label_text.h"

#include <windows.h>

#include <string_view>

namespace figure {
namespace {

struct Symbol {
    std::wstring_view name;
    wchar_t code;
};

// The order of entries is free, since command() scans the whole table and keeps the longest match.
constexpr Symbol kSymbols[] = {
    {L"alpha", 0x03B1},   {L"beta", 0x03B2},  {L"gamma", 0x03B3},   {L"delta", 0x03B4},  {L"epsilon", 0x03B5},
    {L"zeta", 0x03B6},    {L"eta", 0x03B7},   {L"theta", 0x03B8},   {L"iota", 0x03B9},   {L"kappa", 0x03BA},
    {L"lambda", 0x03BB},  {L"mu", 0x03BC},    {L"nu", 0x03BD},      {L"xi", 0x03BE},     {L"pi", 0x03C0},
    {L"rho", 0x03C1},     {L"sigma", 0x03C3}, {L"tau", 0x03C4},     {L"upsilon", 0x03C5}, {L"phi", 0x03C6},
    {L"chi", 0x03C7},     {L"psi", 0x03C8},   {L"omega", 0x03C9},   {L"Gamma", 0x0393},  {L"Delta", 0x0394},
    {L"Theta", 0x0398},   {L"Lambda", 0x039B}, {L"Xi", 0x039E},     {L"Pi", 0x03A0},     {L"Sigma", 0x03A3},
    {L"Upsilon", 0x03A5}, {L"Phi", 0x03A6},   {L"Psi", 0x03A8},     {L"Omega", 0x03A9},  {L"circ", 0x00B0},
    {L"pm", 0x00B1},      {L"times", 0x00D7}, {L"infty", 0x221E},   {L"cdot", 0x00B7},   {L"leq", 0x2264},
    {L"geq", 0x2265},     {L"neq", 0x2260},   {L"approx", 0x2248},
};

// Sized by a first call, filled by a second. The length is passed explicitly, so n counts no
// terminator. Failure gives an empty string, which decodeHostText() relies on.
std::wstring decode(const std::string &bytes, UINT codePage, DWORD flags)
{
    const int n = MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring text(n, L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), text.data(), n);
    return text;
}

class TexReader {
public:
    // Only a reference is kept, so the text must outlive the reader.
    explicit TexReader(const std::wstring &text) : s_(text) {}

    std::vector<TextRun> read()
    {
        while (k_ < s_.size())
            step(0);
        // The runs are moved out, so a reader serves for one read.
        return std::move(runs_);
    }

private:
    void append(const std::wstring &t, int level)
    {
        if (t.empty())
            return;
        // "ab" gives one run, not one for each character.
        if (!runs_.empty() && runs_.back().level == level)
            runs_.back().text += t;
        else
            runs_.push_back({t, level});
    }

    // One item at the level: a command, a script, a group or a character.
    void step(int level)
    {
        // Callers must ensure k_ < s_.size(). A ^ or _ at the very end has no argument and falls
        // through to the last branch as a plain character, as does a } outside any group.
        const wchar_t c = s_[k_];
        if (c == L'\\') {
            append(command(), level);
        } else if ((c == L'^' || c == L'_') && k_ + 1 < s_.size()) {
            ++k_;
            // Levels add up: in x^{a^b} the a is at 1 and the b at 2.
            scriptArgument(level + (c == L'^' ? 1 : -1));
        } else if (c == L'{') {
            ++k_;
            while (k_ < s_.size() && s_[k_] != L'}')
                step(level);
            // Skips the closing brace. If it is missing, k_ ends beyond the size, which is why the
            // loops test with < and not !=.
            ++k_;
        } else {
            append(std::wstring(1, c), level);
            ++k_;
        }
    }

    void scriptArgument(int level)
    {
        if (s_[k_] == L'{') {
            ++k_;
            while (k_ < s_.size() && s_[k_] != L'}')
                step(level);
            ++k_;
        } else {
            // One item, not one character: x^\alpha raises the whole symbol, x^23 only the 2.
            step(level);
        }
    }

    // After a backslash: the longest known name that the letters begin
    // with (so \circC is a degree sign and a C), an escaped character, or
    // the backslash as written.
    std::wstring command()
    {
        ++k_;
        if (k_ < s_.size() && std::wstring_view(L"\\{}^_").find(s_[k_]) != std::wstring_view::npos)
            return std::wstring(1, s_[k_++]);
        size_t end = k_;
        while (end < s_.size() && iswalpha(s_[end]))
            ++end;
        const std::wstring_view letters(s_.data() + k_, end - k_);
        const Symbol *best = nullptr;
        for (const Symbol &sym : kSymbols)
            if (letters.starts_with(sym.name) && (!best || sym.name.size() > best->name.size()))
                best = &sym;
        // Only the backslash has been consumed, so the letters of an unknown name follow as
        // ordinary text.
        if (!best)
            return L"\\";
        k_ += best->name.size();
        return std::wstring(1, best->code);
    }

    const std::wstring &s_;
    size_t k_ = 0;
    std::vector<TextRun> runs_;
};

}  // namespace

std::wstring decodeHostText(const std::string &bytes)
{
    // Needed first: below, an empty result must mean that the bytes are not valid UTF-8.
    if (bytes.empty())
        return {};
    std::wstring text = decode(bytes, CP_UTF8, MB_ERR_INVALID_CHARS);
    return text.empty() ? decode(bytes, CP_ACP, 0) : text;
}

std::vector<TextRun> parseLabel(const std::wstring &text, bool tex)
{
    if (!tex)
        return text.empty() ? std::vector<TextRun>{} : std::vector<TextRun>{{text, 0}};
    return TexReader(text).read();
}

std::wstring plainText(const std::vector<TextRun> &runs)
{
    std::wstring all;
    for (const TextRun &r : runs)
        all += r.text;
    return all;
}

}  // namespace figure
