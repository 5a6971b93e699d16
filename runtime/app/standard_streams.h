// How the host program uses its standard streams: what it prints goes to
// standard output, errors and warnings to standard error, and a pipe or a
// file gets lines that end in LF alone.
#ifndef TARVEK_APP_STANDARD_STREAMS_H
#define TARVEK_APP_STANDARD_STREAMS_H

#include <windows.h>

#include "runtime/lang/session.h"

// True when the standard handle (STD_INPUT_HANDLE, ...) is a console.
bool isConsole(DWORD standardHandle);

// A console keeps the C runtime's text mode, which it is written for; a
// pipe or a file is read by tools that take CR LF for a line with a stray
// CR at its end, so standard output and error get bare LF there.
void useBareLineEndsOffConsole();

// The session's error and warning text to standard error.  Standard output
// is flushed first, so that on a terminal the two read in the order they
// were written.
void sendErrorsToStandardError(lang::Session &session);

#endif
