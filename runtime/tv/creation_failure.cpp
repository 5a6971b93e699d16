#include "creation_failure.h"

namespace tv {
namespace {

tvCreationFailureHandler handler = nullptr;

} // namespace

// A null for bad arguments (a negative size, a missing list) noted no
// shortfall and stays the caller's to see.
// Out of line: a speed hint of the module call path, measured with the
// others (see callForOne in runtime/bridge/module_loader.cpp).
__attribute__((noinline)) tvArray failedCreation()
{
    const Shortfall why = lastShortfall;
    lastShortfall = Shortfall::None;
    if (why != Shortfall::None && handler)
        handler(why == Shortfall::Memory ? "Out of memory." : "The requested size is too large.");
    return nullptr;
}

} // namespace tv

extern "C" void tvSetCreationFailureHandler(tvCreationFailureHandler h) { tv::handler = h; }
