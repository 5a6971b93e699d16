// Whether the text typed so far at the prompt is a whole command or waits
// for more lines: an open block, bracket, parenthesis or brace, or a last
// line that ends in "...".
#ifndef TARVEK_APP_UNFINISHED_INPUT_H
#define TARVEK_APP_UNFINISHED_INPUT_H

#include <string_view>

bool needsMoreInput(std::string_view text);

#endif
