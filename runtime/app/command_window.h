// The interactive prompt: one command line at a time from standard input.
#ifndef TARVEK_APP_COMMAND_WINDOW_H
#define TARVEK_APP_COMMAND_WINDOW_H

#include "runtime/lang/session.h"

// Returns the exit code when the input ends or `exit` is typed.
int runCommandWindow(lang::Session &session);

#endif
