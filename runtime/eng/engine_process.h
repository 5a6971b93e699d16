// Starting an engine process: the host program beside this library, in
// engine mode, joined to the caller by pipes and a section that only it
// inherits.
#ifndef TARVEK_ENG_ENGINE_PROCESS_H
#define TARVEK_ENG_ENGINE_PROCESS_H

#include <memory>

#include "runtime/wire/channel.h"
#include "runtime/wire/unique_handle.h"

namespace eng {

struct EngineProcess {
    wire::UniqueHandle process;
    std::unique_ptr<wire::Channel> channel;
};

// A started engine that has said it is ready, or nothing (no channel).
EngineProcess startEngineProcess();

// Ends the process: asks it to quit when it still listens, then waits;
// one that does not end in time is terminated.
void stopEngineProcess(EngineProcess &engine);

}  // namespace eng

#endif
