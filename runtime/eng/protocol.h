// The conversation between libeng and an engine process.  The program
// speaks first and waits for each reply, so one message is in flight at a
// time and the shared section serves both directions.
//
//   engine  -> Ready
//   Eval    (capture flag, command)      -> EvalDone (failed flag, printed text)
//   Put     (name, array)                -> PutDone  (status, message)
//   Get     (name)                       -> GetDone  (found flag, array when found)
//   Quit                                 -> QuitDone, then the engine ends
#ifndef TARVEK_ENG_PROTOCOL_H
#define TARVEK_ENG_PROTOCOL_H

#include <cstdint>

#include "runtime/wire/child_process.h"

namespace eng {

enum MessageKind : uint32_t {
    kReady = 1,
    kEval = 2,
    kEvalDone = 3,
    kPut = 4,
    kPutDone = 5,
    kGet = 6,
    kGetDone = 7,
    kQuit = 8,
    kQuitDone = 9
};

// Longest variable name and command text accepted from the other end.
constexpr uint64_t kMaxName = 4096;
constexpr uint64_t kMaxText = uint64_t(1) << 30;

// The switch that puts the host program in engine mode, and the one that
// carries the inherited handle values: read pipe, write pipe, section.
constexpr const wchar_t *kEngineSwitch = L"--engine";
constexpr const wchar_t *kChannelSwitch = wire::kChannelSwitch;

}  // namespace eng

#endif
