/*
 * Holds the process-wide map from name to built-in, and the helpers that built-ins use to check
 * and unpack their arguments. Registering stores the entry and then takes a new binding
 * generation, by which cached lookups are known to be stale. A reserved name shares the map but
 * has a null function, so lookups and listings have to skip it while the command-syntax test does
 * not. The helpers raise errors that begin with the built-in's name.
 */
#include "builtins.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "convert.h"

namespace lang {

namespace {

// Built on first use, so registration works even from another file's static initializer.
std::map<std::string, BuiltinEntry, std::less<>> &registry()
{
    static std::map<std::string, BuiltinEntry, std::less<>> r;
    return r;
}

}  // namespace

// The atomic increment returns the new value, so two threads never get the same number; the first
// is 1.
uint64_t newBindingGeneration() { return ++lastBindingGeneration; }

void registerBuiltin(std::string name, Builtin fn, CommandSyntax commandSyntax)
{
    // The entry goes in before the number is taken, so a lookup cached from the old entry carries
    // an older number.
    registry()[std::move(name)] = BuiltinEntry{std::move(fn), commandSyntax};
    newBindingGeneration();
}

// try_emplace keeps an entry that already exists. No new generation is needed, because findBuiltin
// answers the same before and after.
void reserveCommandSyntax(std::string name) { registry().try_emplace(std::move(name), BuiltinEntry{nullptr, CommandSyntax::Allowed}); }

// A reserved name is in the registry only for its command form.
const BuiltinEntry *findBuiltin(std::string_view name)
{
    auto &r = registry();
    auto it = r.find(name);
    return it == r.end() || !it->second.fn ? nullptr : &it->second;
}

bool allowsCommandSyntax(std::string_view name)
{
    auto &r = registry();
    auto it = r.find(name);
    return it != r.end() && it->second.commandSyntax == CommandSyntax::Allowed;
}

std::vector<std::string> builtinNames()
{
    std::vector<std::string> names;
    for (const auto &[name, entry] : registry())
        if (entry.fn) names.push_back(name);
    return names;
}

// k counts from 0 and the message from 1. A char matrix of several rows is refused, but empty text
// passes.
std::string argText(const std::vector<Value> &args, size_t k, const char *fname)
{
    if (k >= args.size()) raise(std::string(fname) + ": argument " + std::to_string(k + 1) + " is missing.");
    const Value &v = args[k];
    if (!v.isChar() || (v.rows() > 1 && v.dims().count == 2))
        raise(std::string(fname) + ": argument " + std::to_string(k + 1) + " must be text.");
    return v.text();
}

double argScalar(const std::vector<Value> &args, size_t k, const char *fname)
{
    if (k >= args.size()) raise(std::string(fname) + ": argument " + std::to_string(k + 1) + " is missing.");
    const Value &v = args[k];
    // A sparse value is refused even when it holds a single element.
    if (!(v.isNumeric() || v.isLogical() || v.isChar()) || v.numel() != 1 || v.isSparse())
        raise(std::string(fname) + ": argument " + std::to_string(k + 1) + " must be a number.");
    return v.scalarValue();
}

std::vector<Value> askedResults(std::vector<Value> results, int nargout)
{
    size_t n = static_cast<size_t>(std::max(nargout, 1));
    if (results.size() > n) results.resize(n);
    return results;
}

void requireArrayRoom(double elements, double bytesEach, const char *fname)
{
    // The product is taken in double, where huge counts cannot wrap round to a small number as
    // integers would.
    if (elements * bytesEach > static_cast<double>(arrayByteLimit()))
        raise(std::string(fname) + ": the result would be too large.");
}

bool isTextCell(const Value &v)
{
    if (!v.isCell()) return false;
    // An empty cell passes, as there is no item to fail the test.
    for (uint64_t k = 0; k < v.numel(); ++k)
        if (!v.item(k).isChar()) return false;
    return true;
}

Value argNumeric(const std::vector<Value> &args, size_t k, const char *fname)
{
    if (k >= args.size()) raise(std::string(fname) + ": not enough arguments.");
    Value v = toFull(args[k]);
    if (!(v.isNumeric() || v.isLogical() || v.isChar()))
        raise(std::string(fname) + ": the argument must be numeric, not " + v.className() + ".");
    return v;
}

Value argReal(const std::vector<Value> &args, size_t k, const char *fname)
{
    Value v = argNumeric(args, k, fname);
    if (v.isComplex()) raise(std::string(fname) + ": complex arguments are not supported.");
    return v;
}

std::vector<double> argDoubles(const std::vector<Value> &args, size_t k, const char *fname)
{
    Value v = argReal(args, k, fname);
    std::vector<double> out(v.numel());
    for (uint64_t j = 0; j < v.numel(); ++j) out[j] = v.elementAsDouble(j);
    return out;
}

void checkArgCount(const std::vector<Value> &args, size_t min, size_t max, const char *fname)
{
    if (args.size() < min) raise(std::string(fname) + ": not enough arguments.");
    if (args.size() > max) raise(std::string(fname) + ": too many arguments.");
}

std::vector<Value> asked(std::vector<Value> results, int nargout)
{
    // A bare statement asks for 0 results but still keeps one. A shorter list is not padded.
    size_t keep = static_cast<size_t>(nargout < 1 ? 1 : nargout);
    if (results.size() > keep) results.resize(keep);
    return results;
}

}  // namespace lang
