// Finding a file by name: the current folder first, then each folder of
// the search path in order.  Scripts and modules are found the same way,
// each by its own suffix.
#ifndef TARVEK_LANG_SEARCH_PATH_H
#define TARVEK_LANG_SEARCH_PATH_H

#include <string>
#include <string_view>
#include <vector>

namespace lang {

// The file name + suffix as found: just that when it is in the current
// folder, else joined to its folder.  "" when there is none.
std::string findOnPath(std::string_view name, std::string_view suffix, const std::vector<std::string> &folders);

}  // namespace lang

#endif
