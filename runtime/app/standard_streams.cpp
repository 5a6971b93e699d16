/*
 * Tells a console from a pipe or file, and sets up both output streams to suit.
 */
#include "standard_streams.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

bool isConsole(DWORD standardHandle)
{
    DWORD mode;
    // GetConsoleMode succeeds only for a console handle, so its success is the answer and `mode`
    // goes unread.
    return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
}

void useBareLineEndsOffConsole()
{
    if (!isConsole(STD_OUTPUT_HANDLE)) _setmode(_fileno(stdout), _O_BINARY);
    if (!isConsole(STD_ERROR_HANDLE)) _setmode(_fileno(stderr), _O_BINARY);
}

void sendErrorsToStandardError(lang::Session &session)
{
    session.setErrorOutput([](std::string_view text) {
        std::fflush(stdout);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    });
}
