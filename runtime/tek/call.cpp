// The one path by which the host calls a module.
#include <algorithm>
#include <csetjmp>

#include "context.h"
#include "runtime/tv/tvhost.h"

namespace tek {
namespace {

// Runs the entry point; false when tekErrMsgTxt (or an exception) ended
// it.  setjmp lives in this small frame of its own so that the jump back
// skips nothing but the module's frames and libtek's.
__attribute__((noinline)) bool invoke(EntryPoint entry, int nlhs, tvArray *slots, int nrhs,
                                      const tvArray *args, CallContext &context)
{
    std::jmp_buf jump;
    context.jump = &jump;
    if (setjmp(jump) != 0)
        return false;
    try {
        entry(nlhs, slots, nrhs, args);
    } catch (...) { // reaches here on x86-64; on i386 an exception cannot leave a module's DLL
        context.error = "the module ended with an unexpected exception";
        return false;
    }
    return true;
}

bool isArgument(tvArray a, const std::vector<const tvArray_tag *> &args)
{
    return std::find(args.begin(), args.end(), a) != args.end();
}

// A result must be the caller's alone: a handle the module destroyed is
// dropped, and an argument, a value stored in a container or a repeated
// slot is handed back as a copy.
void settleSlots(tvArray *slots, size_t count, const std::vector<const tvArray_tag *> &args)
{
    for (size_t i = 0; i < count; ++i) {
        tvArray &slot = slots[i];
        if (!slot)
            continue;
        if (!tvIsLiveArray(slot)) {
            slot = nullptr;
            continue;
        }
        bool repeated = std::find(slots, slots + i, slot) != slots + i;
        if (repeated || isArgument(slot, args) || tvIsStoredArray(slot))
            slot = tvDuplicateArray(slot);
    }
}

} // namespace

void call(Module &module, const std::string &name, int nlhs, const std::vector<const tvArray_tag *> &args,
          CallSink &sink, CallResult &result)
{
    result.failed = false;
    result.error.clear();
    std::vector<tvArray> &slots = result.results;
    if (!module.loaded()) {
        slots.clear();
        result.failed = true;
        result.error = module.error();
        return;
    }
    nlhs = std::max(nlhs, 0);
    slots.assign(static_cast<size_t>(std::max(nlhs, 1)), nullptr);
    // Modules see the arguments as plain handles; they only read them.
    const tvArray *argv = const_cast<const tvArray *>(args.data());

    CallContext context;
    context.name = &name;
    context.sink = &sink;
    enterCall(context);
    int scope = tvScopeBegin();
    bool returned = invoke(module.entry(), nlhs, slots.data(), static_cast<int>(args.size()), argv, context);
    if (returned)
        settleSlots(slots.data(), slots.size(), args);
    tvScopeEnd(scope, returned ? slots.data() : nullptr, returned ? slots.size() : 0);
    leaveCall(context);
    // The results are host code's now, also when this call is nested in
    // another module's call: that call's end must not release them.
    for (tvArray a : slots)
        tvScopeForget(a);

    result.failed = !returned;
    if (!returned) {
        slots.clear();
        result.error = std::move(context.error);
    }
}

CallResult call(Module &module, const std::string &name, int nlhs, const std::vector<const tvArray_tag *> &args,
                CallSink &sink)
{
    CallResult result;
    call(module, name, nlhs, args, sink, result);
    return result;
}

} // namespace tek
