// The text of titles, axis labels, legends and placed text.  The host
// holds text as bytes: a script saved as UTF-8 gives UTF-8, an engine
// client gives the ANSI code page (Big5 under code page 950).  Bytes that
// are valid UTF-8 are read as UTF-8, all others in the code page; pure
// ASCII reads the same either way.  Then a small TeX subset is applied:
// \alpha and the other Greek letters, \circ, \pm, \times, \infty, ^ and _
// for one character or a {braced group}, and \\ \{ \} \^ \_ for the
// characters themselves.
#ifndef TARVEK_FIGURE_LABEL_TEXT_H
#define TARVEK_FIGURE_LABEL_TEXT_H

#include <string>
#include <vector>

namespace figure {

std::wstring decodeHostText(const std::string &bytes);

// A stretch of text at one level: 0 on the line, +1 raised, -1 lowered.
struct TextRun {
    std::wstring text;
    int level = 0;
};

// The runs of a label; with tex off, the whole text as one run.
std::vector<TextRun> parseLabel(const std::wstring &text, bool tex);

// The runs' text end to end, as it reads.
std::wstring plainText(const std::vector<TextRun> &runs);

}  // namespace figure

#endif
