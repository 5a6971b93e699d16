// The folder of the running test program, where the build puts the
// programs and modules of its architecture; no separator at the end.
#ifndef TARVEK_TESTS_SUPPORT_PROGRAM_FOLDER_H
#define TARVEK_TESTS_SUPPORT_PROGRAM_FOLDER_H

#include <windows.h>

#include <filesystem>
#include <string>

inline std::string programFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path().string();
}

#endif
