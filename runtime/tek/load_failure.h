// What a module file that could not be loaded is, in words: the loader's
// bare codes say little, and one of them (193) stands for two faults.
// The messages leave out the path; whoever reports them names the file.
#ifndef TARVEK_RUNTIME_TEK_LOAD_FAILURE_H
#define TARVEK_RUNTIME_TEK_LOAD_FAILURE_H

#include <windows.h>

#include <string>

namespace tek {

// Why LoadLibrary of path failed with code.
std::string loadFailure(const std::string &path, DWORD code);

// True when address lies in code of a loaded image: an export that is
// data must not be jumped into.
bool isCode(const void *address);

} // namespace tek

#endif
