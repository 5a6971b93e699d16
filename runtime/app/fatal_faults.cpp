#include "fatal_faults.h"

#include <windows.h>

#include <csignal>
#include <cstdint>

#include "host/tek.h"

namespace {

// Stack kept back for the handling of an overflow, where a system honours
// it; where it does not, a page or so is all there is.
constexpr ULONG kStackKeptForFaults = 64 * 1024;

const char *faultName(DWORD code)
{
    switch (code) {
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    default: return "unhandled exception";
    }
}

void append(char *line, size_t size, size_t &used, const char *text)
{
    while (*text && used + 1 < size) line[used++] = *text++;
}

template <class Unsigned> void appendHex(char *line, size_t size, size_t &used, Unsigned value)
{
    constexpr int kDigits = 2 * sizeof value;
    char digits[2 + kDigits + 1] = "0x";
    for (int k = 0; k < kDigits; ++k)
        digits[2 + k] = "0123456789ABCDEF"[(value >> (4 * (kDigits - 1 - k))) & 0xF];
    digits[2 + kDigits] = '\0';
    append(line, size, used, digits);
}

FaultWitness witness = nullptr;

void tellWitness(DWORD code, const void *address)
{
    char text[96];
    size_t used = 0;
    append(text, sizeof text, used, faultName(code));
    if (code != EXCEPTION_STACK_OVERFLOW) {
        append(text, sizeof text, used, " at ");
        appendHex(text, sizeof text, used, reinterpret_cast<uintptr_t>(address));
    }
    witness(text, static_cast<unsigned long>(used));
}

DWORD faultCode(const EXCEPTION_POINTERS *info)
{
    return info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
}

const void *faultAddress(const EXCEPTION_POINTERS *info)
{
    return info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionAddress : nullptr;
}

// Runs on the faulting thread with little stack and a heap that may be in
// any state: a fixed buffer, no allocation, no C runtime formatting.
void endWithFault(DWORD code, const void *address)
{
    if (witness) tellWitness(code, address);
    char line[160];
    size_t used = 0;
    append(line, sizeof line, used, "tarvek: fatal error: ");
    append(line, sizeof line, used, faultName(code));
    append(line, sizeof line, used, " (exception ");
    appendHex(line, sizeof line, used, code);
    append(line, sizeof line, used, "); the session ends.\n");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(used), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), kFatalFaultStatus);
}

LONG WINAPI endOnUnhandledFault(EXCEPTION_POINTERS *info)
{
    endWithFault(faultCode(info), faultAddress(info));
    return EXCEPTION_EXECUTE_HANDLER;
}

// Nothing can recover from an overflow, and the search for a handler
// that ends in the unhandled-fault filter needs more stack than the page
// left after the guard page (a catch-all frame on the way even starts to
// unwind on it): the overflow is reported before that search begins.
LONG WINAPI endOnStackOverflow(EXCEPTION_POINTERS *info)
{
    if (faultCode(info) == EXCEPTION_STACK_OVERFLOW) endWithFault(EXCEPTION_STACK_OVERFLOW, faultAddress(info));
    return EXCEPTION_CONTINUE_SEARCH;
}

#if !defined(_WIN64)
// On i386 every module carries its own C++ runtime, whose exceptions
// cannot pass the host's frames: one that escapes tekFunction ends in
// that runtime's terminate, which aborts through the C runtime all share.
// Nothing can go on from there, but the last words can name the module.
void endOnAbortInModule(int)
{
    static const char kEscaped[] = "a C++ exception escaped the module";
    if (witness) witness(kEscaped, sizeof kEscaped - 1);
    const char *module = tekFunctionName();
    char line[320];
    size_t used = 0;
    append(line, sizeof line, used, "tarvek: fatal error: ");
    if (*module) {
        // Out of process the same escape ends only the module's host.
        append(line, sizeof line, used, "the module ");
        append(line, sizeof line, used, module);
        append(line, sizeof line, used, " let a C++ exception escape; the session ends (start tarvek with --isolate ");
        append(line, sizeof line, used, module);
        append(line, sizeof line, used, " to run it out of process).\n");
    } else {
        append(line, sizeof line, used, "the program was aborted; the session ends.\n");
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(used), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), kFatalFaultStatus);
}
#endif

}  // namespace

void reportFatalFaults(FaultWitness faultWitness)
{
    witness = faultWitness;
    ULONG kept = kStackKeptForFaults;
    SetThreadStackGuarantee(&kept);
    AddVectoredExceptionHandler(1, endOnStackOverflow);
    SetUnhandledExceptionFilter(endOnUnhandledFault);
#if !defined(_WIN64)
    std::signal(SIGABRT, endOnAbortInModule);
#endif
}
