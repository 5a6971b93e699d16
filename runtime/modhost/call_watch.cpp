#include "call_watch.h"

#include <algorithm>
#include <cmath>

namespace modhost {
namespace {

SRWLOCK lock = SRWLOCK_INIT;
CONDITION_VARIABLE deadlineSet = CONDITION_VARIABLE_INIT;
// Calls out of process do not nest (a module cannot call back into the
// language), so one is watched at a time.
WatchedCall *watched = nullptr;
bool watcherStarted = false;

class Locked {
public:
    Locked() { AcquireSRWLockExclusive(&lock); }
    ~Locked() { ReleaseSRWLockExclusive(&lock); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

void end(WatchedCall &call, CallEnding why)
{
    call.endedBy = why;
    call.deadline = 0;
    TerminateProcess(call.process, 1);
}

// Started with the first call that has a limit; sleeps until the watched
// call's deadline, or until another is set.
DWORD WINAPI watchDeadlines(void *)
{
    Locked held;
    for (;;) {
        DWORD wait = INFINITE;
        if (watched && watched->deadline) {
            const ULONGLONG now = GetTickCount64();
            if (now >= watched->deadline) {
                end(*watched, CallEnding::Limit);
                continue;
            }
            wait = static_cast<DWORD>(watched->deadline - now);
        }
        SleepConditionVariableSRW(&deadlineSet, &lock, wait, 0);
    }
}

ULONGLONG deadlineAfter(double seconds)
{
    if (!(seconds > 0)) return 0;
    const double ms = std::ceil(std::min(seconds, 1e9) * 1000.0);
    return GetTickCount64() + static_cast<ULONGLONG>(ms);
}

}  // namespace

WatchedCall::WatchedCall(HANDLE p, double limitSeconds) : process(p), deadline(deadlineAfter(limitSeconds))
{
    Locked held;
    watched = this;
    if (!deadline) return;
    if (!watcherStarted) {
        if (HANDLE t = CreateThread(nullptr, 64 * 1024, watchDeadlines, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                    nullptr)) {
            CloseHandle(t);
            watcherStarted = true;
        }
    }
    WakeConditionVariable(&deadlineSet);
}

WatchedCall::~WatchedCall()
{
    Locked held;
    if (watched == this) watched = nullptr;
}

CallEnding WatchedCall::ending() const
{
    Locked held;
    return endedBy;
}

void interruptOutOfProcessCall()
{
    Locked held;
    if (watched) end(*watched, CallEnding::Interrupt);
}

}  // namespace modhost
