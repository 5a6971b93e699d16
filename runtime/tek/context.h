// The context of the module call in progress: what libtek's operations
// report into.  Calls nest, so each context remembers the one it hides.
#ifndef TARVEK_RUNTIME_TEK_CONTEXT_H
#define TARVEK_RUNTIME_TEK_CONTEXT_H

#include <csetjmp>
#include <string>

#include "runtime/tek/tekhost.h"

namespace tek {

struct CallContext {
    const std::string *name = nullptr; // the caller's, alive for the whole call
    CallSink *sink = nullptr;
    std::jmp_buf *jump = nullptr; // where tekErrMsgTxt ends the call
    std::string error;
    CallContext *previous = nullptr;
};

// Null outside any module call.
CallContext *currentCall();
void enterCall(CallContext &context);
void leaveCall(CallContext &context);

} // namespace tek

#endif
