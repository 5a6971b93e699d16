// What the engine recorder saw a client send, one entry per request:
// "eval " + the command bytes, "put NAME CLASS MxN values...", "get NAME",
// "quit", and after a captured evaluation "printed " + the engine's text.
// On file each entry is its length on a line of its own, then its bytes
// and a line end, so that any command bytes survive unchanged.
#ifndef TARVEK_TESTS_TRANSCRIPT_H
#define TARVEK_TESTS_TRANSCRIPT_H

#include <string>
#include <string_view>
#include <vector>

#include "host/tv.h"

namespace clienttest {

std::string evalEntry(std::string_view command);
std::string putEntry(std::string_view name, const tvArray_tag *value);
std::string getEntry(std::string_view name);
std::string printedEntry(std::string_view text);

std::string framedEntry(std::string_view entry);
// The entries of a transcript file; a cut-off last entry is dropped.
std::vector<std::string> parseTranscript(std::string_view file);

}  // namespace clienttest

#endif
