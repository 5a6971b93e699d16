// Loading a module file and finding its entry point.
#include <windows.h>

#include <string>

#include "load_failure.h"
#include "runtime/tek/tekhost.h"

namespace tek {
namespace {

std::string fullPath(const std::string &path)
{
    char buffer[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : path;
}

} // namespace

Module::Module(const std::string &path) : path_(fullPath(path))
{
    // No dialog for a file that cannot be loaded: the error is reported here.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HMODULE library = LoadLibraryExA(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    DWORD loadError = GetLastError();
    SetThreadErrorMode(oldMode, nullptr);
    if (!library) {
        error_ = loadFailure(path_, loadError);
        return;
    }
    FARPROC entry = GetProcAddress(library, "tekFunction");
    if (!entry || !isCode(reinterpret_cast<const void *>(entry))) {
        error_ = entry ? "it is not a module: its tekFunction is not code" : "it is not a module: it has no tekFunction";
        FreeLibrary(library);
        return;
    }
    handle_ = library;
    entry_ = reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(entry));
}

Module::~Module()
{
    if (handle_)
        FreeLibrary(static_cast<HMODULE>(handle_));
}

} // namespace tek
