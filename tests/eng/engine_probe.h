// Helpers for tests that drive real engines: ownership of handles and
// arrays, and a look at the engine processes this test started.
#ifndef TARVEK_TESTS_ENG_ENGINE_PROBE_H
#define TARVEK_TESTS_ENG_ENGINE_PROBE_H

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "host/eng.h"

namespace engtest {

struct EngineCloser {
    void operator()(Engine *e) const { engClose(e); }
};
using OwnedEngine = std::unique_ptr<Engine, EngineCloser>;

inline OwnedEngine openEngine() { return OwnedEngine(engOpen(nullptr)); }

// Process ids of this process's children that run the host program.
std::vector<DWORD> engineChildren();

// True once the process has ended (or never existed).
bool processEnded(DWORD pid, DWORD waitMs = 0);

// Runs a command and gives back what it printed (capture on for the call).
std::string evalCaptured(Engine *engine, const std::string &command);

}  // namespace engtest

#endif
