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
    // The results are host code's now, also when this call is nested in
    // another module's call: that call's end must not release them.
    if (returned)
        tvScopeEndCall(scope, slots.data(), slots.size(), args.data(), args.size());
    else
        tvScopeEnd(scope, nullptr, 0);
    leaveCall(context);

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
