// What a function handle holds.  `@name` keeps the name and, when the
// name was a local function where the handle was made, that function;
// `@(x) body` keeps its tree and the values of the variables the body
// uses, taken when the handle was made.
#ifndef TARVEK_LANG_FUNCTION_HANDLE_H
#define TARVEK_LANG_FUNCTION_HANDLE_H

#include <memory>
#include <string>
#include <vector>

#include "ast.h"
#include "value.h"

namespace lang {

struct FunctionHandle {
    std::string name;                                // empty for an anonymous function
    const FunctionDef *function = nullptr;           // a local function, bound when made
    std::shared_ptr<const CodeFile> file;            // where it was made: keeps `function` and the local names
    std::shared_ptr<const AnonymousFunction> anon;
    std::vector<Value> captured;                     // by anon->freeNames
    std::vector<uint8_t> capturedDefined;
    // What `name` resolved to, as for a name in the tree.
    mutable CalleeCache callee;

    // "@sin", "@(x) x + a".
    std::string text() const { return anon ? anon->text : "@" + name; }
};

}  // namespace lang

#endif
