/*
 * Creates a uniquely named temp folder, moves files and text in and out of it byte for byte, and
 * removes it on destruction.
 */
#include "scratch_folder.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace clienttest {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder()
{
    static std::atomic<unsigned> counter{0};
    // The process id separates tests running side by side, the counter separates folders within
    // one process, and the tick count helps when an id is used again.
    const std::string name = "tarvek-clients-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount()) + "-" + std::to_string(counter++);
    path_ = fs::temp_directory_path() / name;
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // The error_code overload keeps a file that can't be removed from throwing out of the
    // destructor.
    fs::remove_all(path_, ignored);
}

void ScratchFolder::copyIn(const fs::path &file) const
{
    fs::copy_file(file, path_ / file.filename(), fs::copy_options::overwrite_existing);
}

void ScratchFolder::write(std::string_view name, std::string_view content) const
{
    std::ofstream(path_ / name, std::ios::binary) << content;
}

std::string ScratchFolder::read(std::string_view name) const
{
    // A missing file reads as an empty string, the same as an empty file.
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path binFolder()
{
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(std::wstring(self, n)).parent_path();
}

}  // namespace clienttest
