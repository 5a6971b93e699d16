/*
 * Turns requests and printed text into transcript entries, and a transcript file back into its
 * entries. The entry makers put a keyword before the bytes they are given, framedEntry adds the
 * length that keeps line ends inside an entry harmless, and parseTranscript undoes that framing.
 * No state is kept between calls.
 */
#include "transcript.h"

#include <cstdio>
#include <cstdlib>

namespace clienttest {
namespace {

std::string joined(std::string_view head, std::string_view tail)
{
    std::string text(head);
    text += tail;
    return text;
}

}  // namespace

std::string evalEntry(std::string_view command)
{
    return joined("eval ", command);
}

std::string putEntry(std::string_view name, const tvArray_tag *value)
{
    std::string entry = joined("put ", name);
    if (!value)
        return entry + " undecodable";
    entry.append(" ").append(tvGetClassName(value)).append(" ").append(std::to_string(tvGetM(value)));
    entry.append("x").append(std::to_string(tvGetN(value)));
    if (tvGetClassID(value) == tvCHAR_CLASS) {
        // One place more than the elements leaves room for the closing zero. The entry takes the
        // text up to its first zero.
        std::string text(tvGetNumberOfElements(value) + 1, '\0');
        tvGetString(value, text.data(), text.size());
        entry += joined(" '", text.c_str());
        entry += "'";
    } else if (tvIsDouble(value) && !tvIsSparse(value)) {
        // Real parts are listed in storage order, column by column. Seventeen digits are enough to
        // tell any two doubles apart: 0.1 becomes 0.10000000000000001.
        const double *re = tvGetPr(value);
        char number[32];
        for (size_t k = 0; k < tvGetNumberOfElements(value); ++k) {
            std::snprintf(number, sizeof number, " %.17g", re[k]);
            entry += number;
        }
    }
    return entry;
}

std::string getEntry(std::string_view name)
{
    return joined("get ", name);
}

std::string printedEntry(std::string_view text)
{
    return joined("printed ", text);
}

std::string framedEntry(std::string_view entry)
{
    // The length counts the entry alone, without the line end after it: "quit" becomes "4", a line
    // end, "quit" and a line end.
    std::string framed = std::to_string(entry.size());
    framed.append("\n").append(entry).append("\n");
    return framed;
}

std::vector<std::string> parseTranscript(std::string_view file)
{
    std::vector<std::string> entries;
    size_t pos = 0;
    while (pos < file.size()) {
        const size_t lineEnd = file.find('\n', pos);
        if (lineEnd == std::string_view::npos)
            break;
        // The entry counts as complete only if its closing line end is there too, hence length +
        // 1.
        const size_t length = std::strtoull(std::string(file.substr(pos, lineEnd - pos)).c_str(), nullptr, 10);
        if (file.size() - (lineEnd + 1) < length + 1)
            break;
        entries.emplace_back(file.substr(lineEnd + 1, length));
        pos = lineEnd + 1 + length + 1;
    }
    return entries;
}

}  // namespace clienttest
