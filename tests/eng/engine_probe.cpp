/*
 * Finds the running engines among this process's children in a snapshot of the system's processes,
 * and captures what one command prints. The listing asks processEnded about each match, so engines
 * that have already ended are left out.
 */
#include "engine_probe.h"

#include <tlhelp32.h>

namespace engtest {

std::vector<DWORD> engineChildren()
{
    std::vector<DWORD> pids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return pids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry))
        if (entry.th32ParentProcessID == GetCurrentProcessId() && _wcsicmp(entry.szExeFile, L"tarvek.exe") == 0 &&
            !processEnded(entry.th32ProcessID))
            pids.push_back(entry.th32ProcessID);
    CloseHandle(snap);
    return pids;
}

bool processEnded(DWORD pid, DWORD waitMs)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h)
        return true;
    // With a wait of 0 this only polls.
    const bool ended = WaitForSingleObject(h, waitMs) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

std::string evalCaptured(Engine *engine, const std::string &command)
{
    std::vector<char> buffer(1 << 16, '\0');
    engOutputBuffer(engine, buffer.data(), static_cast<int>(buffer.size()));
    engEvalString(engine, command.c_str());
    // Capture has to stop before the buffer is freed, or later commands could print into memory
    // that is gone.
    engOutputBuffer(engine, nullptr, 0);
    return buffer.data();
}

}  // namespace engtest
