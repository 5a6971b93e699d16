// Reading the arguments of the plotting commands: data, numbers, words,
// figure numbers and on/off switches, each with the command's own message.
#ifndef TARVEK_FIGURE_COMMAND_ARGS_H
#define TARVEK_FIGURE_COMMAND_ARGS_H

#include <string>
#include <vector>

#include "runtime/lang/builtins.h"

namespace figure {

using Args = std::vector<lang::Value>;
using Results = std::vector<lang::Value>;

bool isData(const lang::Value &v);
std::vector<double> numbers(const lang::Value &v);
// Exactly n finite numbers, or an error naming what was wanted.
std::vector<double> numbersOfCount(const lang::Value &v, size_t n, const char *fname, const char *what);
// Lower case, for words and property names that take any case.
std::string lowered(std::string text);
// A figure number from a number or from command-syntax text.
int figureNumber(const lang::Value &v, const char *fname);
// 'on', 'off' or nothing (which flips the setting).
bool onOff(const Args &args, bool current, const char *fname);

}  // namespace figure

#endif
