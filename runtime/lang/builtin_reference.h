// What the reference says of each built-in: its family, one line, and its
// usual forms.  `help NAME` shows them, and the list of built-ins in
// docs/language.md is printed from them and from the registry, so that a
// built-in added without a description shows up there as one.
#ifndef TARVEK_LANG_BUILTIN_REFERENCE_H
#define TARVEK_LANG_BUILTIN_REFERENCE_H

#include <string>
#include <string_view>
#include <vector>

namespace lang {

struct BuiltinDescription {
    std::string family;
    std::string line;
    std::vector<std::string> forms;
};

// Families are listed in the order they were first described.
void describeBuiltin(std::string name, BuiltinDescription description);
const BuiltinDescription *findBuiltinDescription(std::string_view name);

// The descriptions of the host's built-ins (once), and their names.
void describeCoreBuiltins();
std::vector<std::string> describedBuiltinNames();

// The Markdown list of every registered built-in, family by family, with
// those that have no description last.
std::string builtinReference();
// What `help NAME` prints for a described built-in.
std::string builtinHelp(std::string_view name);

}  // namespace lang

#endif
