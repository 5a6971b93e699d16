/*
 * Keeps nested calls as a linked stack, so they must be left in reverse order.
 */
#include "context.h"

namespace tek {
namespace {
CallContext *current = nullptr;
}

CallContext *currentCall() { return current; }

void enterCall(CallContext &context)
{
    context.previous = current;
    current = &context;
}

void leaveCall(CallContext &context) { current = context.previous; }

} // namespace tek
