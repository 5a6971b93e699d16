// Calls by name: what a name resolves to (local function, built-in,
// module, function file, script), the call itself and the direct paths of
// `name = module(args)` and `name = f(args)` (user_calls.cpp).
#include <utility>

#include "builtins.h"
#include "call_depth.h"
#include "error.h"
#include "interpreter.h"

namespace lang {

std::vector<Value> Interpreter::callFunction(std::string_view name, std::vector<Value> args, int nargout)
{
    std::vector<Value> out;
    callNamed(std::string(name), args, nargout, out);
    return out;
}

// The old loader's modules go with it: lookups cached under it are stale.
void Interpreter::setLoader(std::unique_ptr<ModuleLoader> l)
{
    loader_ = std::move(l);
    newBindingGeneration();
}

// A local function of the running file comes first, then built-ins, then
// modules, then function files.  Only a name that resolved is marked as
// such: one that did not is looked up again next time, since a file may
// have appeared on the path meanwhile.
void Interpreter::resolveCallee(const std::string &name, CalleeCache &callee)
{
    callee.generation = 0;
    callee.function = scope_ ? scope_->function(name) : nullptr;
    callee.file = callee.function ? scope_ : nullptr;
    callee.builtin = callee.function ? nullptr : findBuiltin(name);
    callee.module = !callee.function && !callee.builtin && loader_ ? loader_->find(name) : ModuleId::None;
    const bool isModule = callee.module != ModuleId::None;
    if (!callee.function && !callee.builtin && !isModule) resolveUserFunction(name, callee);
    if (callee.builtin || isModule || callee.function)
        callee.generation = bindingGeneration();  // read after find: a load takes a new one
}

void Interpreter::callNamed(const std::string &name, std::vector<Value> &args, int nargout, std::vector<Value> &out)
{
    CalleeCache callee;
    resolveCallee(name, callee);
    callResolved(name, callee, args, nargout, out);
}

const CalleeCache &Interpreter::cachedCallee(const Expr &ident)
{
    CalleeCache &callee = ident.callee;
    if (callee.generation != bindingGeneration())
        resolveCallee(ident.name, callee);
    return callee;
}

void Interpreter::callNamed(const Expr &ident, std::vector<Value> &args, int nargout, std::vector<Value> &out)
{
    callResolved(ident.name, cachedCallee(ident), args, nargout, out);
}

void Interpreter::callResolved(const std::string &name, const CalleeCache &callee, std::vector<Value> &args,
                               int nargout, std::vector<Value> &out)
{
    CallDepth depth(callDepth_);
    if (callee.function) {
        callUser(*callee.function, callee.file, args, nargout, out);
        return;
    }
    if (callee.builtin) {
        std::vector<Value> r = callee.builtin->fn(*this, args, nargout);
        for (Value &v : r) out.push_back(std::move(v));
        return;
    }
    if (callee.module != ModuleId::None) {
        std::vector<const Value *> pointers = std::move(spareModuleArgs_);
        pointers.clear();
        for (const Value &v : args) pointers.push_back(&v);
        loader_->call(*this, callee.module, pointers, nargout, out);
        pointers.clear();
        spareModuleArgs_ = std::move(pointers);
        return;
    }
    if (callCodeFile(name, args, nargout, out)) return;
    raiseUndefined(name);
}

// `name = f(args)` where f is a module or a user function takes a direct
// path; false for anything else.
bool Interpreter::assignCall(int slot, const Expr &paren)
{
    const Expr &base = *paren.kids[0];
    if (base.kind != ExprKind::Ident || variable(base)) return false;
    const CalleeCache &callee = cachedCallee(base);
    if (callee.module != ModuleId::None) return assignModuleCall(slot, paren, callee.module);
    if (callee.function) return assignUserCall(slot, paren, *callee.function, callee.file);
    return false;
}

// `name = module(args)` where every argument is a variable or a literal:
// variables go to the module as they stand, with no copy, and the result
// straight into the target.  Other arguments could run code that changes
// the workspace while the list is built, so they take the general path.
bool Interpreter::assignModuleCall(int slot, const Expr &paren, ModuleId module)
{
    ModuleCallBuffers &b = moduleCall_;
    size_t n = paren.kids.size() - 1;
    if (n > ModuleLoader::kInlineArgs || b.inUse) return false;
    for (size_t k = 0; k < n; ++k) {
        const Expr &arg = *paren.kids[k + 1];
        b.args[k] = arg.kind == ExprKind::Ident ? variable(arg) : literalArgument(arg, k);
        if (!b.args[k]) return false;
    }
    double scalar;
    bool isScalar;
    {
        struct Lend {
            bool &inUse;
            explicit Lend(bool &flag) : inUse(flag) { inUse = true; }
            ~Lend() { inUse = false; }
        } lend(b.inUse);
        CallDepth depth(callDepth_);
        isScalar = loader_->callForOne(*this, module, std::span<const Value *const>(b.args, n), scalar, b.result);
    }
    // The workspace may have grown during the call (tekPutVariable), so
    // the target is found only now.
    if (isScalar) {
        setScalar(slot, scalar);
    } else {
        slots_[slot] = std::exchange(b.result, Value());
        defined_[slot] = 1;
    }
    return true;
}

// A literal argument of the direct module call, kept in the call's
// buffers; null for any other expression.  Out of line: a speed hint,
// measured with exec's (statements.cpp).
__attribute__((noinline)) const Value *Interpreter::literalArgument(const Expr &arg, size_t k)
{
    if (arg.kind != ExprKind::Number && arg.kind != ExprKind::String) return nullptr;
    moduleCall_.literals[k] = eval(arg);
    return &moduleCall_.literals[k];
}

}  // namespace lang
