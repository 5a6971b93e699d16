// The bound on calls in progress.  Every call (a built-in, a module, a
// user or anonymous function) counts, so that recursion of any kind ends
// as an error long before it could exhaust the stack.
#ifndef TARVEK_LANG_CALL_DEPTH_H
#define TARVEK_LANG_CALL_DEPTH_H

#include <string>

#include "error.h"

namespace lang {

inline constexpr int kMaxCallDepth = 64;

// Counts a call in progress for as long as it lasts; a call beyond the
// deepest allowed is refused before it starts.
class CallDepth {
public:
    explicit CallDepth(int &depth) : depth_(depth)
    {
        if (depth_ >= kMaxCallDepth) raiseTooDeep();
        ++depth_;
    }
    ~CallDepth() { --depth_; }
    CallDepth(const CallDepth &) = delete;
    CallDepth &operator=(const CallDepth &) = delete;

private:
    // Apart, so that the check every call makes stays small enough to inline.
    [[noreturn]] static void raiseTooDeep()
    {
        raise(errid::kRecursionLimit,
              "Calls are nested too deeply (more than " + std::to_string(kMaxCallDepth) + " levels).");
    }

    int &depth_;
};

}  // namespace lang

#endif
