/*
 * Calls user functions through the interpreter and checks what comes back, so that a solver gets
 * one usable value or an error that starts with its own name. Options are looked up by field on
 * each request, and a missing or empty one yields null, which optionNumber turns into the
 * fallback.
 */
#include "solver_calls.h"

#include <cctype>
#include <cstdio>

#include "builtins.h"
#include "interpreter.h"

namespace lang {

Value handleArgument(const std::vector<Value> &args, size_t k, const char *fname)
{
    if (k >= args.size()) raise(std::string(fname) + ": not enough arguments.");
    if (!args[k].isFunctionHandle()) raise(std::string(fname) + ": the function must be given as a handle, such as @sin or @(x) x.^2.");
    return args[k];
}

// The arguments come by value because callHandle takes a list it may move out of.
Value callForOne(Context &ctx, const Value &f, std::vector<Value> args, const char *fname)
{
    std::vector<Value> out;
    Interpreter &in = ctx.interpreter();
    // A solver's loop runs no loop statement of the language, so the interrupt is tested on each
    // call here.
    in.checkInterrupt();
    in.callHandle(f, args, 1, out);
    if (out.empty()) raise(std::string(fname) + ": the function gave no result.");
    return std::move(out[0]);
}

double callForScalar(Context &ctx, const Value &f, const Value &x, const char *fname)
{
    Value y = callForOne(ctx, f, {x}, fname);
    if (!(y.isNumeric() || y.isLogical()) || y.numel() != 1 || y.isComplex())
        raise(std::string(fname) + ": the function must give a real scalar, not a " + y.dims().text() + " " +
              (y.isComplex() ? "complex " : "") + y.className() + " value.");
    return y.scalarValue();
}

static bool sameLetters(const std::string &a, const char *b)
{
    size_t k = 0;
    for (; k < a.size() && b[k]; ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) return false;
    // Both must end together: "Tol" against "TolX" stops at k = 3 with 'X' left over and is
    // refused.
    return k == a.size() && !b[k];
}

const Value *optionField(const std::vector<Value> &args, size_t k, const char *name, const char *fname)
{
    // An empty struct array is not taken for [] but goes on to the error below.
    if (k >= args.size() || (args[k].isEmpty() && !args[k].isStruct())) return nullptr;
    const Value &options = args[k];
    if (!options.isStruct() || options.numel() != 1)
        raise(std::string(fname) + ": the options must be one struct, as optimset or odeset make.");
    const std::vector<std::string> &names = options.fieldNames();
    // Empty fields are passed over, so of two names that differ just in case the first with a
    // value wins.
    for (size_t f = 0; f < names.size(); ++f)
        if (sameLetters(names[f], name) && !options.field(0, static_cast<int>(f)).isEmpty())
            return &options.field(0, static_cast<int>(f));
    return nullptr;
}

double optionNumber(const std::vector<Value> &args, size_t k, const char *name, double fallback, const char *fname)
{
    const Value *v = optionField(args, k, name, fname);
    if (!v) return fallback;
    if (!(v->isNumeric() || v->isLogical()) || v->numel() != 1 || v->isComplex())
        raise(std::string(fname) + ": the option " + name + " must be a real number.");
    return v->scalarValue();
}

std::string numberText(double x)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", x);
    return buf;
}

}  // namespace lang
