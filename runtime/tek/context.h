// The context of the module call in progress: what libtek's operations
// report into.  Calls nest, so each context remembers the one it hides.
#ifndef TARVEK_RUNTIME_TEK_CONTEXT_H
#define TARVEK_RUNTIME_TEK_CONTEXT_H

#include <csetjmp>
#include <string>

#include "runtime/tek/tekhost.h"

namespace tek {

// How tekErrMsgTxt leaves the module's frames for the call's.  On x86-64
// every frame has unwind data, the modules' too, so the error travels as
// an exception of libtek's own and entering a call saves nothing.  On
// i386 one DLL's exceptions cannot pass another's frames, so each call
// keeps a jump buffer.
#if defined(__x86_64__)
#define TEK_CALL_ENDS_BY_EXCEPTION 1
struct CallEnded {};
#else
#define TEK_CALL_ENDS_BY_EXCEPTION 0
#endif

struct CallContext {
    const std::string *name = nullptr; // the caller's, alive for the whole call
    CallSink *sink = nullptr;
    bool inEntry = false; // the module's entry point is running: tekErrMsgTxt may end it
#if !TEK_CALL_ENDS_BY_EXCEPTION
    std::jmp_buf *jump = nullptr; // where tekErrMsgTxt ends the call
#endif
    std::string *error = nullptr; // the caller's: receives the message of a call that fails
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
