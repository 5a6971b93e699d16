// A folder of its own for one test case under the temp folder, removed
// with everything in it when the case ends.
#ifndef TARVEK_TESTS_SCRATCH_FOLDER_H
#define TARVEK_TESTS_SCRATCH_FOLDER_H

#include <filesystem>
#include <string>
#include <string_view>

namespace clienttest {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // Copies a file into the folder, keeping its name.
    void copyIn(const std::filesystem::path &file) const;
    void write(std::string_view name, std::string_view content) const;
    std::string read(std::string_view name) const;

private:
    std::filesystem::path path_;
};

// The folder of the running test program, where the build puts every
// client, library and the host program.
std::filesystem::path binFolder();

}  // namespace clienttest

#endif
