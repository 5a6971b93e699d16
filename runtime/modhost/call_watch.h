// What can end an out-of-process call from outside: its time limit
// passing, or Ctrl-C.  Either ends the module host's process, the only
// way to stop a module that does not return; the caller then learns why.
#ifndef TARVEK_MODHOST_CALL_WATCH_H
#define TARVEK_MODHOST_CALL_WATCH_H

#include <windows.h>

namespace modhost {

enum class CallEnding { None, Limit, Interrupt };

// Watches one call for as long as it lives.  A limit of 0 is none.
class WatchedCall {
public:
    WatchedCall(HANDLE process, double limitSeconds);
    ~WatchedCall();
    WatchedCall(const WatchedCall &) = delete;
    WatchedCall &operator=(const WatchedCall &) = delete;

    // Why the call was ended from outside, if it was.
    CallEnding ending() const;

    HANDLE process;
    ULONGLONG deadline;  // in GetTickCount64 time; 0 when none
    CallEnding endedBy = CallEnding::None;
};

// Ends the out-of-process call in progress, if any: for the console's
// Ctrl-C handler, which runs on a thread of its own.
void interruptOutOfProcessCall();

}  // namespace modhost

#endif
