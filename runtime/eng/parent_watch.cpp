#include "parent_watch.h"

#include <windows.h>
#include <tlhelp32.h>

namespace eng {
namespace {

DWORD parentProcessId()
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snap, &entry); more && !parent; more = Process32NextW(snap, &entry))
        if (entry.th32ProcessID == self)
            parent = entry.th32ParentProcessID;
    CloseHandle(snap);
    return parent;
}

// Terminated rather than exited: the main thread may be anywhere in a
// command, and nothing is left to report to.
DWORD WINAPI watch(void *parent)
{
    WaitForSingleObject(static_cast<HANDLE>(parent), INFINITE);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

}  // namespace

// The parent is waiting for this engine's first message when the watch
// starts, so its id cannot yet belong to another process.
bool endWithParent()
{
    const DWORD parentId = parentProcessId();
    if (!parentId)
        return false;
    HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, parentId);
    if (!parent)
        TerminateProcess(GetCurrentProcess(), 3);
    HANDLE thread = CreateThread(nullptr, 64 * 1024, watch, parent, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        CloseHandle(parent);
        return false;
    }
    CloseHandle(thread);
    return true;
}

}  // namespace eng
