// The registry of built-in functions.  Any folder can add its own at
// start-up without touching the interpreter:
//
//   lang::registerBuiltin("hold", holdFn, lang::CommandSyntax::Allowed);
//
// A built-in receives its arguments (it may move from them) and the number
// of results the expression asks for (0 for a bare statement, whose first
// result, if any, becomes `ans`).  It reports failure by throwing
// lang::Error (see lang::raise).  Command syntax (`hold on`, `close all`)
// passes each word as a char argument; only names that allow it get it.
#ifndef TARVEK_LANG_BUILTINS_H
#define TARVEK_LANG_BUILTINS_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "context.h"
#include "error.h"
#include "value.h"

namespace lang {

using Builtin = std::function<std::vector<Value>(Context &, std::vector<Value> &args, int nargout)>;

enum class CommandSyntax { NotAllowed, Allowed };

struct BuiltinEntry {
    Builtin fn;
    CommandSyntax commandSyntax = CommandSyntax::NotAllowed;
};

// A later registration of the same name replaces the earlier one.
void registerBuiltin(std::string name, Builtin fn,
                     CommandSyntax commandSyntax = CommandSyntax::NotAllowed);
const BuiltinEntry *findBuiltin(std::string_view name);
// Whether `name word ...` at the start of a statement is a command: only
// for a name registered so.
bool allowsCommandSyntax(std::string_view name);
// Gives a name that another part of the program may register the command
// form before it does (or where it never does, as in a session without
// figures): `hold on` then says that `hold` is undefined instead of
// failing to parse.  No built-in comes of it; a registration replaces it.
void reserveCommandSyntax(std::string name);
std::vector<std::string> builtinNames();

// A number that no earlier state of name bindings had: registering a
// built-in, loading or unloading a module and changing a session's module
// loader each take a new one, so that a lookup cached under an older
// number is known to be stale.
uint64_t newBindingGeneration();
// The number taken last (0 before any).
inline std::atomic<uint64_t> lastBindingGeneration{0};
inline uint64_t bindingGeneration() { return lastBindingGeneration.load(std::memory_order_relaxed); }

// Argument helpers with the usual messages ("fname: ..." on failure).
std::string argText(const std::vector<Value> &args, size_t k, const char *fname);
double argScalar(const std::vector<Value> &args, size_t k, const char *fname);
// The first max(1, nargout) of the results a built-in computed: a bare
// statement shows only the first as `ans`.
std::vector<Value> askedResults(std::vector<Value> results, int nargout);
// Refuses a result of that many elements of that size beyond the array
// limit, before any work or scratch memory is spent on it.
void requireArrayRoom(double elements, double bytesEach, const char *fname);
// A cell whose items are all char arrays.
bool isTextCell(const Value &v);
// A full numeric, logical or char array (sparse made full).
Value argNumeric(const std::vector<Value> &args, size_t k, const char *fname);
// argNumeric with no imaginary part allowed.
Value argReal(const std::vector<Value> &args, size_t k, const char *fname);
// A full real double column of every element of argument k, for the
// numerical routines that work in double.
std::vector<double> argDoubles(const std::vector<Value> &args, size_t k, const char *fname);
void checkArgCount(const std::vector<Value> &args, size_t min, size_t max, const char *fname);
// The results a call asked for (at least the first): a bare statement
// shows every result it is given.
std::vector<Value> asked(std::vector<Value> results, int nargout);
// The size an array maker is asked for: zeros(n), zeros(m, n, ...),
// zeros([m n]); a class name last is taken off into cls (refused when cls
// is null).  Errors name fname.
Dims dimsFromArgs(std::vector<Value> &args, const char *fname, ClassId *cls);

}  // namespace lang

#endif
