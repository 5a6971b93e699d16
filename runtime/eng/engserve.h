// The engine side of libeng: the host program in engine mode serves one
// program over the channel it was started with, until told to quit or the
// program goes.
#ifndef TARVEK_ENG_ENGSERVE_H
#define TARVEK_ENG_ENGSERVE_H

#include "runtime/lang/session.h"

// Returns the process exit code: 0 after a quit, 2 when the command line
// carries no usable channel.
int runEngineServer(lang::Session &session);

#endif
