// What the solvers (fzero, fminsearch, integral, ode45) share: calling the
// user's function for one result, and reading the fields of an options
// struct made by optimset or odeset.
#ifndef TARVEK_LANG_SOLVER_CALLS_H
#define TARVEK_LANG_SOLVER_CALLS_H

#include <string>
#include <vector>

#include "context.h"
#include "value.h"

namespace lang {

// Argument k, which must be a function handle.
Value handleArgument(const std::vector<Value> &args, size_t k, const char *fname);
// The first result of f(args...); an error names fname when there is none.
Value callForOne(Context &ctx, const Value &f, std::vector<Value> args, const char *fname);
// f(x) as a real scalar.
double callForScalar(Context &ctx, const Value &f, const Value &x, const char *fname);
// The field of that name (in any letter case) of an options struct, when
// it is set and not []: otherwise fallback.  Argument k is the struct; an
// absent or [] argument has no fields.
double optionNumber(const std::vector<Value> &args, size_t k, const char *name, double fallback, const char *fname);
const Value *optionField(const std::vector<Value> &args, size_t k, const char *name, const char *fname);
// A number for a message, in six significant digits.
std::string numberText(double x);

}  // namespace lang

#endif
