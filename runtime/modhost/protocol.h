// The conversation between a host and its module host.  The host speaks
// first and waits; while a call runs, the module host speaks for it.
//
//   module host -> Ready
//   Load   (path)                          -> Loaded (module id, or 0 and the reason)
//   Call   (module id, name, result count, argument count, arguments)
//          -> any number of  Print (text) | Warn (text)
//                          | Put (workspace, name, array), answered by PutDone (stored flag)
//          -> then Returned (slot count, each slot's presence byte and array)
//                | Failed (message)
//   Unload (module id)                     -> Unloaded
//   Counts                                 -> CountsDone (live arrays, live blocks)
//   Quit                                   -> QuitDone, then the module host ends
//
// A fault in the module host sends Fault (what happened) in place of
// whatever was due, and the module host ends.
#ifndef TARVEK_MODHOST_PROTOCOL_H
#define TARVEK_MODHOST_PROTOCOL_H

#include <cstdint>

namespace modhost {

enum MessageKind : uint32_t {
    kReady = 1,
    kLoad,
    kLoaded,
    kCall,
    kPrint,
    kWarn,
    kPut,
    kPutDone,
    kReturned,
    kFailed,
    kUnload,
    kUnloaded,
    kCounts,
    kCountsDone,
    kQuit,
    kQuitDone,
    kFault
};

// The switch that puts the host program in module-host mode.  Its channel
// carries a fourth handle: the host's process, whose end ends the module host.
constexpr const wchar_t *kModuleHostSwitch = L"--module-host";

// Longest text accepted from the other end: paths, names, messages, printing.
constexpr uint64_t kMaxText = uint64_t(1) << 30;
// Most results or arguments one call may carry.
constexpr uint32_t kMaxArrays = 1u << 16;

}  // namespace modhost

#endif
