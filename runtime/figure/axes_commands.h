// The commands that shape a set of axes rather than add data to it:
// subplot, axis, xlim/ylim, xticks/yticks, legend and text.
#ifndef TARVEK_FIGURE_AXES_COMMANDS_H
#define TARVEK_FIGURE_AXES_COMMANDS_H

#include "command_args.h"

namespace figure {

// The word after 'Interpreter' at args[k]: true for 'tex', false for 'none'.
bool interpreterIsTex(const Args &args, size_t k, const char *fname);

void registerAxesCommands();

}  // namespace figure

#endif
