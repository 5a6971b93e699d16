// Calls of user functions, anonymous functions and handles: each call
// works in a workspace of its own, which it borrows from a frame kept
// from one call to the next, so that a loop of calls allocates nothing.
#include <algorithm>

#include "builtins.h"
#include "call_depth.h"
#include "interpreter.h"
#include "slot_binding.h"

namespace lang {

namespace {

std::string count(size_t n, const char *what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

}  // namespace

// The frame the next call enters: frames_[callFrames_], made the first
// time a call goes that deep.
Interpreter::CallFrame &Interpreter::nextFrame()
{
    // Frames are held by pointer so that they stay where they are when the list grows: an
    // Activation further out still refers to its own. Nothing advances here, so two calls with no
    // Activation between them give the same frame.
    if (callFrames_ == frames_.size()) frames_.push_back(std::make_unique<CallFrame>());
    return *frames_[callFrames_];
}

// Enters a call's workspace and leaves it again, however the call ends:
// the caller's workspace waits in the frame meanwhile.  The frame is
// nextFrame(); what runs in it is the function or the anonymous function.
// Its inlining is a speed hint, measured with exec's (statements.cpp).
class Interpreter::Activation {
public:
    __attribute__((always_inline)) Activation(Interpreter &in, CallFrame &frame, SlotMap &slots,
                                              const CodeFile *file, const FunctionDef *function,
                                              const AnonymousFunction *anon)
        : in_(in), frame_(frame)
    {
        // From here on nextFrame() means the one after this, which is what calls made by the body
        // will enter.
        ++in.callFrames_;
        frame.function = function;
        frame.anon = anon;
        frame.file = file;
        frame.callerSlots = in.slotOf_;
        frame.callerScope = in.scope_;
        frame.callerLine = in.line_;
        // Before the swap, callerValues holds the frame's spare storage, which may already contain
        // arguments written by assignUserCall; after it, that storage is the live workspace and
        // callerValues holds the caller's variables.
        std::swap(in.slots_, frame.callerValues);
        std::swap(in.defined_, frame.callerDefined);
        // The frame's storage comes clean: nothing defined, no payloads.
        if (in.slots_.size() < slots.size()) {
            // Storage grows but never shrinks: a frame that served a function of five slots keeps
            // five when one of three enters it.
            in.slots_.resize(slots.size());
            in.defined_.resize(slots.size());
        }
        in.slotOf_ = &slots;
        in.scope_ = file;
    }
    __attribute__((always_inline)) ~Activation()
    {
        // Clears the whole storage, not just the slots of this function, since it may be longer
        // than the map. The next call to use the frame relies on finding nothing defined.
        size_t n = in_.slots_.size();
        for (size_t k = 0; k < n; ++k) {
            in_.slots_[k].dropPayload();
            in_.defined_[k] = 0;
        }
        std::swap(in_.slots_, frame_.callerValues);
        std::swap(in_.defined_, frame_.callerDefined);
        in_.slotOf_ = frame_.callerSlots;
        in_.scope_ = frame_.callerScope;
        in_.line_ = frame_.callerLine;
        // The map belongs to the function and is shared by its recursive calls, so it may have
        // gained names while the caller's storage waited in the frame. The storage catches up
        // here, before the caller can use a slot beyond its end.
        if (in_.slots_.size() < in_.slotOf_->size()) {
            in_.slots_.resize(in_.slotOf_->size());
            in_.defined_.resize(in_.slotOf_->size());
        }
        --in_.callFrames_;
    }
    Activation(const Activation &) = delete;
    Activation &operator=(const Activation &) = delete;

private:
    Interpreter &in_;
    CallFrame &frame_;
};

namespace {

// "sqr", "sqr>helper", "@(x) x + 1": how a frame is named where an error
// says where it happened.
std::string frameName(const FunctionDef *function, const AnonymousFunction *anon, const CodeFile *file)
{
    if (anon) return anon->text;
    if (!function) return file ? file->name : "";
    return file ? file->placeName(function) : function->name;
}

}  // namespace

namespace {

// A call with more arguments or results than the function has is refused
// before it starts.
void checkCounts(const FunctionDef &f, size_t nargs, int nargout)
{
    // A trailing list parameter is not counted: (a, b, varargin) has three parameters and two
    // fixed ones. Too few arguments are not refused here; the missing ones stay undefined until
    // the body uses them.
    size_t fixed = f.params.size() - (f.takesList ? 1 : 0);
    if (!f.takesList && nargs > fixed)
        raise(errid::kTooManyInputs, "Too many input arguments: '" + f.name + "' takes " + count(fixed, "argument") +
                                         ", " + std::to_string(nargs) + " given.");
    size_t fixedOut = f.outputs.size() - (f.givesList ? 1 : 0);
    if (!f.givesList && nargout > 0 && static_cast<size_t>(nargout) > fixedOut)
        raise(errid::kTooManyOutputs, "Too many output arguments: '" + f.name + "' gives " +
                                          count(fixedOut, "result") + ", " + std::to_string(nargout) + " asked for.");
}

[[noreturn]] void raiseNotSet(const FunctionDef &f, size_t k)
{
    raise("Output argument '" + f.outputs[k] + "' of '" + f.name + "' was not set.");
}

}  // namespace

// Inlined: a speed hint, measured with exec's (statements.cpp).
__attribute__((always_inline)) inline void Interpreter::runBody(const FunctionDef &f, const CodeFile *file,
                                                                size_t nargs, int nargout)
{
    // The slots are -1 when the body never mentions these names, and then nothing is stored.
    if (f.narginSlot >= 0) setScalar(f.narginSlot, static_cast<double>(nargs));
    if (f.nargoutSlot >= 0) setScalar(f.nargoutSlot, static_cast<double>(nargout < 0 ? 0 : nargout));
    try {
        // The Flow is dropped, so a return statement ends this body and nothing further out.
        execBlock(f.body);
    } catch (Error &e) {
        // Runs before the Activation in the calling method ends, so line_ is still the line in
        // this function. Each level adds its place on the way out, innermost first.
        e.stack.push_back({file ? file->path : "", frameName(&f, nullptr, file), line_});
        throw;
    }
}

void Interpreter::callUser(const FunctionDef &f, const CodeFile *file, std::vector<Value> &args, int nargout,
                           std::vector<Value> &out)
{
    // Checked before the workspace is entered, so that a refusal is reported from the caller's
    // place. The values in args are moved out below, and the caller must not use them afterwards.
    checkCounts(f, args.size(), nargout);
    Activation act(*this, nextFrame(), f.slots, file, &f, nullptr);
    size_t fixed = f.params.size() - (f.takesList ? 1 : 0);
    size_t given = std::min(args.size(), fixed);
    for (size_t k = 0; k < given; ++k) {
        int slot = f.paramSlots[k];
        // An ignored parameter takes its argument but has nowhere to store it.
        if (slot < 0) continue;
        slots_[slot] = std::move(args[k]);
        defined_[slot] = 1;
    }
    if (f.takesList) {
        // For (a, varargin) called with three arguments, given is 1 and the list is 1-by-2,
        // starting with args[1]. With one argument or none the list is 1-by-0, but still defined.
        Value list = Value::cell(Dims(1, args.size() - given));
        for (size_t k = given; k < args.size(); ++k) list.item(k - given) = std::move(args[k]);
        slots_[f.paramSlots.back()] = std::move(list);
        defined_[f.paramSlots.back()] = 1;
    }
    runBody(f, file, args.size(), nargout);
    // A bare call (nargout 0) gives its first result when it set one.
    size_t fixedOut = f.outputs.size() - (f.givesList ? 1 : 0);
    // With outputs (x, varargout) and nargout 3, wanted is 3, fixedOut 1 and taken 1, which leaves
    // 2 to come from the list.
    size_t wanted = nargout < 1 ? 1 : static_cast<size_t>(nargout);
    size_t taken = std::min(wanted, fixedOut);
    for (size_t k = 0; k < taken; ++k) {
        int slot = f.outputSlots[k];
        if (!defined_[slot]) {
            if (k == 0 && nargout == 0) return;
            raiseNotSet(f, k);
        }
        // Can be moved because the workspace is cleared as soon as act goes out of scope.
        out.push_back(std::move(slots_[slot]));
    }
    if (!f.givesList || wanted <= fixedOut) return;
    int listSlot = f.outputSlots.back();
    const Value *list = defined_[listSlot] ? &slots_[listSlot] : nullptr;
    size_t more = wanted - fixedOut;
    if (list && !list->isCell()) raise("'varargout' of '" + f.name + "' must be a cell array.");
    // The message names the first output that is missing: with one fixed output and one item in
    // the list, 1 + 1 + 1 gives output 3.
    if (!list || list->numel() < more) {
        // A bare call of a function whose sole output is the list may give nothing.
        if (nargout == 0 && fixedOut == 0) return;
        raise("Output argument " + std::to_string(fixedOut + (list ? list->numel() : 0) + 1) + " of '" + f.name +
              "' was not set.");
    }
    for (size_t k = 0; k < more; ++k) out.push_back(list->item(k));
}

// `name = f(args)` for a user function.  When every argument is a variable
// or a number, they are written straight into the workspace the call is
// about to get, and the result is read straight out of it: no list of
// arguments or results in between.  Other arguments take the general path.
bool Interpreter::assignUserCall(int slot, const Expr &paren, const FunctionDef &f, const CodeFile *file)
{
    // kids[0] is the function itself, so argument k is kids[k + 1].
    size_t n = paren.kids.size() - 1;
    // Lists and functions without outputs need the general path, and so does a call with too many
    // arguments, which is refused there by checkCounts.
    if (f.takesList || n > f.params.size() || f.outputs.empty() || f.givesList)
        return assignUserCallThroughLists(slot, paren, f, file);
    CallDepth depth(callDepth_);
    CallFrame &next = nextFrame();
    // The frame is not entered yet, so callerValues is still the storage the callee will get,
    // while slots_ is the caller's, where the arguments are looked up. It is sized now because
    // they are written before the Activation exists.
    if (next.callerValues.size() < f.slots.size()) {
        next.callerValues.resize(f.slots.size());
        next.callerDefined.resize(f.slots.size());
    }
    for (size_t k = 0; k < n; ++k) {
        const Expr &arg = *paren.kids[k + 1];
        const Value *src = arg.kind == ExprKind::Ident ? variable(arg) : nullptr;
        if (!src && (arg.kind != ExprKind::Number || arg.imag)) {
            // Not one for this path: the storage goes back as it came.
            for (size_t j = 0; j < next.callerValues.size(); ++j) {
                // callFrames_ has not advanced, so the general path will enter this same frame.
                // Arguments left behind would show up there as variables already defined.
                next.callerValues[j].dropPayload();
                next.callerDefined[j] = 0;
            }
            return assignUserCallThroughLists(slot, paren, f, file);
        }
        int ps = f.paramSlots[k];
        if (ps < 0) continue;
        Value &dst = next.callerValues[ps];
        // Arrays are assigned whole. A slot that already holds a real scalar is overwritten in
        // place, and any other gets a new scalar value.
        if (src && !src->isRealScalar()) dst = *src;
        else if (dst.isRealScalar()) dst.setRealScalar(src ? src->realScalar() : arg.number);
        else dst = Value::scalar(src ? src->realScalar() : arg.number);
        next.callerDefined[ps] = 1;
    }
    Activation act(*this, next, f.slots, file, &f, nullptr);
    runBody(f, file, n, 1);
    int os = f.outputSlots[0];
    if (!defined_[os]) raiseNotSet(f, 0);
    // The caller's workspace waits in the frame: the result goes there.
    Value &r = slots_[os];
    // The swap has turned callerValues into the caller's variables. The slot is not checked
    // against their size, so it must be one the caller's workspace already has.
    Value &dst = next.callerValues[slot];
    // As with the arguments, a scalar over a scalar is written in place; anything else is moved,
    // since the callee's workspace is about to be cleared.
    if (r.isRealScalar() && dst.isRealScalar()) dst.setRealScalar(r.realScalar());
    else dst = std::move(r);
    next.callerDefined[slot] = 1;
    return true;
}

bool Interpreter::assignUserCallThroughLists(int slot, const Expr &paren, const FunctionDef &f, const CodeFile *file)
{
    size_t n = paren.kids.size() - 1;
    for (size_t k = 0; k < n; ++k) {
        // These forms can stand for several values at once, as c{:} does, while eval below gives
        // one for each argument. They are looked for before anything is evaluated, so on false the
        // caller can start over without running an argument twice.
        ExprKind kind = paren.kids[k + 1]->kind;
        if (kind == ExprKind::Brace || kind == ExprKind::Field || kind == ExprKind::DynField) return false;
    }
    std::vector<Value> args;
    args.reserve(n);
    for (size_t k = 0; k < n; ++k) args.push_back(eval(*paren.kids[k + 1]));
    std::vector<Value> out;
    {
        // The depth covers the call alone; the arguments have been evaluated by then.
        CallDepth depth(callDepth_);
        callUser(f, file, args, 1, out);
    }
    // out[0] exists, because callUser asked for one result either gives it or raises: checkCounts
    // refuses a function without outputs, and an unset one is an error. Its Activation has ended,
    // so slots_ is the caller's again.
    slots_[slot] = std::move(out[0]);
    defined_[slot] = 1;
    return true;
}

void Interpreter::callAnonymous(const FunctionHandle &h, std::vector<Value> &args, int nargout,
                                std::vector<Value> &out)
{
    const AnonymousFunction &a = *h.anon;
    // Unlike FunctionDef, which carries takesList, an anonymous function has this worked out from
    // its last parameter on each call.
    bool takesList = !a.params.empty() && a.params.back() == "varargin";
    size_t fixed = a.params.size() - (takesList ? 1 : 0);
    if (!takesList && args.size() > fixed)
        raise(errid::kTooManyInputs, "Too many input arguments: '" + a.text + "' takes " + count(fixed, "argument") +
                                         ", " + std::to_string(args.size()) + " given.");
    Activation act(*this, nextFrame(), a.slots, h.file.get(), nullptr, &a);
    for (size_t k = 0; k < a.freeSlots.size(); ++k) {
        // A name that was no variable when the handle was made stays undefined here, so the body
        // treats it as a call. Captured names and parameters never share a slot, because the
        // binder leaves parameters out of freeNames.
        if (!h.capturedDefined[k]) continue;
        // Copied, not moved: the handle needs its captured values again for the next call.
        slots_[a.freeSlots[k]] = h.captured[k];
        defined_[a.freeSlots[k]] = 1;
    }
    size_t given = std::min(args.size(), fixed);
    for (size_t k = 0; k < given; ++k) {
        int slot = a.paramSlots[k];
        if (slot < 0) continue;
        slots_[slot] = std::move(args[k]);
        defined_[slot] = 1;
    }
    if (takesList) {
        Value list = Value::cell(Dims(1, args.size() - given));
        for (size_t k = given; k < args.size(); ++k) list.item(k - given) = std::move(args[k]);
        slots_[a.paramSlots.back()] = std::move(list);
        defined_[a.paramSlots.back()] = 1;
    }
    try {
        // One result is the plain case and skips the list; any other count lets evalMulti append
        // what the body gives.
        if (nargout == 1) out.push_back(eval(*a.body));
        else evalMulti(*a.body, nargout, out);
    } catch (Error &e) {
        e.stack.push_back({h.file ? h.file->path : "", a.text, line_});
        throw;
    }
}

void Interpreter::callHandle(const Value &handle, std::vector<Value> &args, int nargout, std::vector<Value> &out)
{
    // An anonymous function comes first, then a local function fixed when the handle was made, and
    // last a name to look up.
    const FunctionHandle &h = handle.handle();
    CallDepth depth(callDepth_);
    if (h.anon) {
        callAnonymous(h, args, nargout, out);
        return;
    }
    if (h.function) {
        callUser(*h.function, h.file.get(), args, nargout, out);
        return;
    }
    // A name that was no local function where the handle was made is
    // looked up as a call from there would be.
    if (h.callee.generation != bindingGeneration()) {
        // The callee found earlier is kept in the handle and looked up again only when the binding
        // generation has changed. The handle's own file is the scope for that lookup, and the old
        // scope must come back even when it fails.
        const CodeFile *saved = scope_;
        scope_ = h.file.get();
        try {
            resolveCallee(h.name, h.callee);
        } catch (...) {
            scope_ = saved;
            throw;
        }
        scope_ = saved;
    }
    callResolved(h.name, h.callee, args, nargout, out);
}

Value Interpreter::handleTo(const std::string &name)
{
    auto h = std::make_shared<FunctionHandle>();
    if (scope_) {
        // The handle shares ownership of the file because function points into its tree. A name
        // that is not local leaves function null, and callHandle then looks it up at call time.
        h->file = scope_->shared_from_this();
        h->function = scope_->function(name);
    }
    h->name = name;
    return Value::functionHandle(std::move(h));
}

// An anonymous function takes the values of the variables its body uses
// now; a name that is no variable stays a call.
Value Interpreter::makeHandle(const Expr &e)
{
    if (e.kind == ExprKind::FuncHandle) return handleTo(e.name);
    const AnonymousFunction &a = *e.anon;
    auto h = std::make_shared<FunctionHandle>();
    if (scope_) h->file = scope_->shared_from_this();
    h->anon = e.anon;
    h->captured.resize(a.freeNames.size());
    // Runs parallel to freeNames and freeSlots, with 0 marking a name that had no value;
    // callAnonymous reads all of them by the same index.
    h->capturedDefined.assign(a.freeNames.size(), 0);
    for (size_t k = 0; k < a.freeNames.size(); ++k) {
        if (const Value *v = findVariable(a.freeNames[k])) {
            h->captured[k] = *v;
            h->capturedDefined[k] = 1;
        }
    }
    return Value::functionHandle(std::move(h));
}

bool Interpreter::callCodeFile(const std::string &name, std::vector<Value> &args, int nargout,
                               std::vector<Value> &out)
{
    std::string path = findCodeFileOnPath(name);
    if (path.empty()) return false;
    // Holding the pointer here keeps the tree alive until the call returns.
    std::shared_ptr<const CodeFile> file = codeFiles_.load(path, allowsCommandSyntax);
    if (const FunctionDef *f = file->mainFunction()) {
        callUser(*f, file.get(), args, nargout, out);
        return true;
    }
    if (!args.empty()) raise("'" + name + "' is a script and takes no arguments.");
    runScript(name, path);
    return true;
}

// Leaves callee untouched when there is no file or when it is a script, so the caller has to look
// at callee.function. The pointers stored are plain ones and do not keep the file alive
// themselves.
void Interpreter::resolveUserFunction(const std::string &name, CalleeCache &callee)
{
    std::string path = findCodeFileOnPath(name);
    if (path.empty()) return;
    std::shared_ptr<const CodeFile> file = codeFiles_.load(path, allowsCommandSyntax);
    if (const FunctionDef *f = file->mainFunction()) {
        callee.function = f;
        callee.file = file.get();
    }
}

// The first match wins, in the order variable, local function, builtin, module, code file. The
// last two store their path in r.file as part of the test; when neither finds anything, kind keeps
// its initial value and the path is empty.
Interpreter::Resolution Interpreter::resolve(const std::string &name)
{
    Resolution r;
    if (findVariable(name)) r.kind = Resolution::Variable;
    else if (scope_ && scope_->function(name)) {
        r.kind = Resolution::LocalFunction;
        r.file = scope_->path;
    } else if (findBuiltin(name)) {
        r.kind = Resolution::Builtin;
    } else if (loader_ && !(r.file = loader_->locate(name)).empty()) {
        r.kind = Resolution::Module;
    } else if (!(r.file = findCodeFileOnPath(name)).empty()) {
        r.kind = codeFiles_.load(r.file, allowsCommandSyntax)->mainFunction() ? Resolution::FunctionFile
                                                                         : Resolution::Script;
    }
    return r;
}

void Interpreter::inWorkspace(std::string_view which, const std::function<void()> &fn)
{
    if (which != "base" && which != "caller") raise("The workspace must be 'base' or 'caller'.");
    // Outside any call the current workspace is both base and caller.
    if (callFrames_ == 0) {
        fn();
        return;
    }
    // Each frame holds the workspace of whoever made the call. When base calls f and f calls g,
    // callFrames_ is 2: frames_[0] holds base and frames_[1] holds f, the caller of g.
    CallFrame &f = which == "base" ? *frames_[0] : *frames_[callFrames_ - 1];
    // Swapping twice restores everything, so the same step enters and leaves. callFrames_ stays as
    // it is, so a call made by fn enters a fresh frame beyond the active ones.
    auto exchange = [&] {
        std::swap(slotOf_, f.callerSlots);
        std::swap(slots_, f.callerValues);
        std::swap(defined_, f.callerDefined);
        std::swap(scope_, f.callerScope);
    };
    exchange();
    try {
        fn();
    } catch (...) {
        // Without this the Activations being unwound would put the wrong workspaces back.
        exchange();
        throw;
    }
    exchange();
}

void Interpreter::setBaseVariable(std::string_view name, Value value)
{
    inWorkspace("base", [&] { setVariable(name, std::move(value)); });
}

Value Interpreter::evalExpressionText(std::string_view text)
{
    // The tree being evaluated belongs to this file, which therefore has to live until eval
    // returns.
    std::shared_ptr<CodeFile> file = parseCodeFile("", text, allowsCommandSyntax);
    const Block &code = file->program.code;
    if (code.size() != 1 || code[0]->kind != StmtKind::Expression || !file->program.functions.empty())
        raise("'" + std::string(text) + "' is not one expression.");
    return eval(*code[0]->expr);
}

void Interpreter::raiseUndefined(const std::string &name) const
{
    // A parameter of the running function that has no value was most likely left out by its
    // caller, so the message says that instead of calling the name undefined.
    if (callFrames_ > 0) {
        const CallFrame &f = *frames_[callFrames_ - 1];
        const std::vector<std::string> *params = f.function ? &f.function->params : f.anon ? &f.anon->params : nullptr;
        if (params && std::find(params->begin(), params->end(), name) != params->end())
            raise(errid::kNotEnoughInputs, "Not enough input arguments: '" + name + "' was not given to '" +
                                               frameName(f.function, f.anon, f.file) + "'.");
    }
    raise(errid::kUndefined, "Undefined function or variable '" + name + "'.");
}

std::vector<ErrorPlace> Interpreter::placesHere() const
{
    std::vector<ErrorPlace> places;
    int line = line_;
    for (size_t d = callFrames_; d-- > 0;) {
        const CallFrame &f = *frames_[d];
        places.push_back({f.file ? f.file->path : "", frameName(f.function, f.anon, f.file), line});
        line = f.callerLine;
    }
    return places;
}

Value Interpreter::errorValue(const Error &e) const
{
    // The error carries the calls it has already left, and placesHere adds those still active
    // where it was caught, so together they run from the innermost call outwards.
    std::vector<ErrorPlace> places = e.stack;
    for (ErrorPlace &p : placesHere()) places.push_back(std::move(p));
    Value stack = Value::structArray(Dims(places.size(), 1), {"file", "name", "line"});
    for (size_t k = 0; k < places.size(); ++k) {
        // Field numbers follow the order of the names given to structArray.
        stack.field(k, 0) = Value::string(places[k].file);
        stack.field(k, 1) = Value::string(places[k].name);
        stack.field(k, 2) = Value::scalar(places[k].line);
    }
    Value err = Value::structArray(Dims(1, 1), {"message", "identifier", "stack"});
    err.field(0, 0) = Value::string(e.what());
    err.field(0, 1) = Value::string(e.identifier());
    err.field(0, 2) = std::move(stack);
    return err;
}

bool Interpreter::warningShown(std::string_view identifier) const
{
    if (allWarningsOff_) return false;
    // A warning without an identifier can be silenced only by "all".
    return identifier.empty() ||
           std::find(warningsOff_.begin(), warningsOff_.end(), identifier) == warningsOff_.end();
}

void Interpreter::setWarningState(const std::string &identifier, bool on)
{
    if (identifier == "all") {
        allWarningsOff_ = !on;
        // Turning all on also forgets the warnings switched off singly, while turning all off
        // leaves that list as it was.
        if (on) warningsOff_.clear();
        return;
    }
    auto it = std::find(warningsOff_.begin(), warningsOff_.end(), identifier);
    if (on && it != warningsOff_.end()) warningsOff_.erase(it);
    // Added only when absent, so the single erase above is enough to turn it on again.
    if (!on && it == warningsOff_.end()) warningsOff_.push_back(identifier);
}

void Interpreter::warnWithId(std::string_view identifier, std::string_view message)
{
    if (warningShown(identifier)) report("Warning: " + std::string(message) + "\n");
}

}  // namespace lang
