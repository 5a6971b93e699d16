// The one path by which the host calls a module.
#include <algorithm>
#include <csetjmp>

#include "context.h"
#include "runtime/tv/tvhost.h"

namespace tek {
namespace {

// Marks the entry point as running, the only time tekErrMsgTxt may end
// the call.
struct Running {
    CallContext &context;
    explicit Running(CallContext &c) : context(c) { context.inEntry = true; }
    ~Running() { context.inEntry = false; }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
};

// Runs the entry point; false when an exception ended it, which on x86-64
// is also how tekErrMsgTxt ends it.
bool runEntry(EntryPoint entry, int nlhs, tvArray *slots, int nrhs, const tvArray *args, CallContext &context)
{
    Running running(context);
    try {
        entry(nlhs, slots, nrhs, args);
        return true;
    }
#if TEK_CALL_ENDS_BY_EXCEPTION
    catch (const CallEnded &) {
        return false;
    }
#endif
    catch (...) {
        *context.error = "the module ended with an unexpected exception";
        return false;
    }
}

#if TEK_CALL_ENDS_BY_EXCEPTION
bool invoke(EntryPoint entry, int nlhs, tvArray *slots, int nrhs, const tvArray *args, CallContext &context)
{
    return runEntry(entry, nlhs, slots, nrhs, args, context);
}
#else
// With a jump buffer for tekErrMsgTxt.  setjmp lives in this small frame
// of its own so that the jump back skips nothing but the module's frames
// and libtek's.  (An exception cannot leave a module's DLL here: the
// process ends first.)
__attribute__((noinline)) bool invoke(EntryPoint entry, int nlhs, tvArray *slots, int nrhs,
                                      const tvArray *args, CallContext &context)
{
    std::jmp_buf jump;
    context.jump = &jump;
    if (setjmp(jump) != 0) {
        context.inEntry = false; // the jump skipped runEntry's clean-up
        return false;
    }
    return runEntry(entry, nlhs, slots, nrhs, args, context);
}
#endif

// Kept out of line: building a message costs more than the whole call.
// A speed hint, measured with the module call path's others (see
// callForOne in runtime/bridge/module_loader.cpp for the figures).
__attribute__((noinline)) bool refuse(std::string &error, const std::string &message)
{
    error = message;
    return false;
}

__attribute__((noinline)) bool refuseFewSlots(std::string &error, int slotsNeeded)
{
    return refuse(error, "the call has no room for " + std::to_string(slotsNeeded) + " results");
}

// Most calls have one slot, which a library call would take longer to
// clear than the rest of the call takes to set up.
void clearSlots(std::span<tvArray> slots)
{
    if (slots.size() == 1)
        slots[0] = nullptr;
    else
        std::fill(slots.begin(), slots.end(), nullptr);
}

// The call itself, once the slots are clear and the call may go ahead:
// the entry point runs in a call context and scope of its own.  The
// results are host code's afterwards, also when this call is nested in
// another module's call: that call's end must not release them.
inline bool callInScope(Module &module, const std::string &name, int nlhs, tvArray *slots, size_t slotCount,
                        std::span<const tvArray_tag *const> args, CallSink &sink, std::string &error)
{
    CallContext context;
    context.name = &name;
    context.sink = &sink;
    context.error = &error;
    enterCall(context);
    int scope = tvScopeBegin();
    // Modules see the arguments as plain handles; they only read them.
    bool returned = invoke(module.entry(), nlhs, slots, static_cast<int>(args.size()),
                           const_cast<const tvArray *>(args.data()), context);
    if (returned)
        tvScopeEndCall(scope, slots, slotCount, args.data(), args.size());
    else
        tvScopeEnd(scope, nullptr, 0);
    leaveCall(context);
    return returned;
}

} // namespace

bool call(Module &module, const std::string &name, int nlhs, std::span<tvArray> slots,
          std::span<const tvArray_tag *const> args, CallSink &sink, std::string &error)
{
    clearSlots(slots);
    nlhs = std::max(nlhs, 0);
    if (!module.loaded())
        return refuse(error, module.error());
    if (slots.size() < static_cast<size_t>(std::max(nlhs, 1)))
        return refuseFewSlots(error, std::max(nlhs, 1));
    bool returned = callInScope(module, name, nlhs, slots.data(), slots.size(), args, sink, error);
    if (!returned)
        clearSlots(slots);
    return returned;
}

// Aligned: where this function falls in the code changed the cost of a
// loop's every call by about 5 ns between builds that differed only in
// that (measured side by side); at a 32-byte boundary it has the lower one.
// Measured again with the module call path's other hints (see refuse).
__attribute__((aligned(32))) bool callForOne(Module &module, const std::string &name,
                                             std::span<const tvArray_tag *const> args, CallSink &sink,
                                             std::string &error, tvArray &result)
{
    result = nullptr;
    if (!module.loaded())
        return refuse(error, module.error());
    bool returned = callInScope(module, name, 1, &result, 1, args, sink, error);
    if (!returned)
        result = nullptr;
    return returned;
}

void call(Module &module, const std::string &name, int nlhs, const std::vector<const tvArray_tag *> &args,
          CallSink &sink, CallResult &result)
{
    result.error.clear();
    std::vector<tvArray> &slots = result.results;
    slots.assign(static_cast<size_t>(std::max(nlhs, 1)), nullptr);
    result.failed = !call(module, name, nlhs, slots, args, sink, result.error);
    if (result.failed)
        slots.clear();
}

CallResult call(Module &module, const std::string &name, int nlhs, const std::vector<const tvArray_tag *> &args,
                CallSink &sink)
{
    CallResult result;
    call(module, name, nlhs, args, sink, result);
    return result;
}

} // namespace tek
