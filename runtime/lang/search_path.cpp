/*
 * Looks a file up by probing the disk anew on each call; the error_code overload makes a missing
 * or unreadable folder count as no match instead of throwing.
 */
#include "search_path.h"

#include <filesystem>

namespace lang {

std::string findOnPath(std::string_view name, std::string_view suffix, const std::vector<std::string> &folders)
{
    namespace fs = std::filesystem;
    std::string file = std::string(name) + std::string(suffix);
    std::error_code ec;
    if (fs::is_regular_file(fs::path(file), ec)) return file;
    for (const std::string &dir : folders) {
        fs::path p = fs::path(dir) / file;
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    return "";
}

}  // namespace lang
