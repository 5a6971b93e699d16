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

// The call in progress, null outside any module call.
inline CallContext *currentContext = nullptr;

inline CallContext *currentCall() { return currentContext; }

inline void enterCall(CallContext &context)
{
    context.previous = currentContext;
    currentContext = &context;
}

inline void leaveCall(CallContext &context) { currentContext = context.previous; }

} // namespace tek

#endif
