// Calls by name: what a name resolves to (built-in, module, script), the
// call itself and the direct path of `name = module(args)`.
#include <utility>

#include "builtins.h"
#include "error.h"
#include "interpreter.h"

namespace lang {

namespace {

constexpr int kMaxCallDepth = 64;

// Counts a call in progress for as long as it lasts; a call beyond the
// deepest allowed is refused before it starts.
class CallDepth {
public:
    explicit CallDepth(int &depth) : depth_(depth)
    {
        if (depth_ >= kMaxCallDepth) raise("Calls are nested too deeply.");
        ++depth_;
    }
    ~CallDepth() { --depth_; }
    CallDepth(const CallDepth &) = delete;
    CallDepth &operator=(const CallDepth &) = delete;

private:
    int &depth_;
};

}  // namespace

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

// Built-ins come before modules.  Only a name that resolved is marked as
// such: one that did not is looked up again next time, since a module file
// may have appeared on the path meanwhile.
void Interpreter::resolveCallee(const std::string &name, CalleeCache &callee)
{
    callee.generation = 0;
    callee.builtin = findBuiltin(name);
    callee.module = !callee.builtin && loader_ ? loader_->find(name) : nullptr;
    if (callee.builtin || callee.module)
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
    if (callee.builtin) {
        std::vector<Value> r = callee.builtin->fn(*this, args, nargout);
        for (Value &v : r) out.push_back(std::move(v));
        return;
    }
    if (callee.module) {
        std::vector<const Value *> pointers = std::move(spareModuleArgs_);
        pointers.clear();
        for (const Value &v : args) pointers.push_back(&v);
        loader_->call(*this, *callee.module, pointers, nargout, out);
        pointers.clear();
        spareModuleArgs_ = std::move(pointers);
        return;
    }
    std::string script = findScript(name);
    if (!script.empty()) {
        if (!args.empty()) raise("'" + name + "' is a script and takes no arguments.");
        runScript(name, script);
        return;
    }
    raise("Undefined function or variable '" + name + "'.");
}

LoadedModule *Interpreter::calledModule(const Expr &paren)
{
    const Expr &base = *paren.kids[0];
    if (base.kind != ExprKind::Ident || variable(base)) return nullptr;
    return cachedCallee(base).module;
}

// `name = module(args)` where every argument is a variable or a literal:
// variables go to the module as they stand, with no copy, and the result
// straight into the target.  Other arguments could run code that changes
// the workspace while the list is built, so they take the general path.
bool Interpreter::assignModuleCall(int slot, const Expr &paren)
{
    ModuleCallBuffers &b = moduleCall_;
    size_t n = paren.kids.size() - 1;
    if (n > ModuleCallBuffers::kArgs || b.inUse) return false;
    LoadedModule *module = calledModule(paren);
    if (!module) return false;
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
        isScalar = loader_->callForOne(*this, *module, std::span<const Value *const>(b.args, n), scalar, b.result);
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
// buffers; null for any other expression.
__attribute__((noinline)) const Value *Interpreter::literalArgument(const Expr &arg, size_t k)
{
    if (arg.kind != ExprKind::Number && arg.kind != ExprKind::String) return nullptr;
    moduleCall_.literals[k] = eval(arg);
    return &moduleCall_.literals[k];
}

}  // namespace lang
