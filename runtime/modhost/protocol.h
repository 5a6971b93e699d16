// The conversation between a host and its module host.  The host speaks
// first and waits; while a call runs, the module host speaks for it.
//
//   module host -> Ready
//   Load   (path)                          -> Loaded (module id, or 0 and the reason)
//   Call   (module id, name, result count, argument count, arguments)
//          -> any number of  Print (text) | Warn (text)
//                          | Put (workspace, name, array), answered by PutDone (stored flag)
//          -> then Returned (slot count, each slot's contents byte and array)
//                | Failed (message)
//   GiveBack (count, sections)             no answer
//   Unload (module id)                     -> Unloaded
//   Counts                                 -> CountsDone (live arrays, live blocks, sections lent)
//   Quit                                   -> QuitDone, then the module host ends
//
// A fault in the module host sends Fault (what happened) in place of
// whatever was due, and the module host ends.
//
// A big numeric result is lent rather than sent: its element data stay
// in sections of the module host, which the host maps, and the host gives
// each section back (with the next message it sends) once it no longer
// maps it; until then the module host does not reuse it.  Copying tens
// of megabytes out of the module host and into the host would cost as
// much as the call itself.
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
    kFault,
    kGiveBack
};

// What a slot of Returned holds after its contents byte.
enum SlotContents : uint8_t {
    kEmptySlot = 0,
    kEncodedSlot = 1,  // an array as the codec writes it
    kLentSlot = 2      // a LentArray and its dimensions
};

// A result whose element data the host maps: for each part the module
// host's handle of a section of `bytes` bytes that holds it from offset 0.
struct LentArray {
    uint8_t classId;
    uint8_t complex;
    uint16_t ndim;
    uint32_t reserved;
    uint64_t bytes;
    uint64_t real;
    uint64_t imag;  // 0 for a real array
};
static_assert(sizeof(LentArray) == 32);

// Results with fewer element bytes than this are sent; a section costs
// more to make and map than such a copy.
constexpr uint64_t kLendMinBytes = uint64_t(1) << 20;

// The switch that puts the host program in module-host mode.  Its channel
// carries a fourth handle: the host's process, whose end ends the module host.
constexpr const wchar_t *kModuleHostSwitch = L"--module-host";

// Longest text accepted from the other end: paths, names, messages, printing.
constexpr uint64_t kMaxText = uint64_t(1) << 30;
// Most results or arguments one call may carry.
constexpr uint32_t kMaxArrays = 1u << 16;

}  // namespace modhost

#endif
