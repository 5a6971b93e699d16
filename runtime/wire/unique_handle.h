// A kernel handle that is closed when its owner goes.
#ifndef TARVEK_WIRE_UNIQUE_HANDLE_H
#define TARVEK_WIRE_UNIQUE_HANDLE_H

#include <windows.h>

#include <utility>

namespace wire {

// Null is the one empty state, and at most one object owns a handle, so it is closed once.
class UniqueHandle {
public:
    UniqueHandle() = default;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls as null; folding both into
    // null lets operator bool test either.
    explicit UniqueHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle &&other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    UniqueHandle &operator=(UniqueHandle &&other) noexcept
    {
        // Without this check a self-move would close the handle and leave the object empty.
        if (this != &other) {
            reset();
            h_ = std::exchange(other.h_, nullptr);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle &) = delete;
    UniqueHandle &operator=(const UniqueHandle &) = delete;

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void reset(HANDLE h = nullptr)
    {
        if (h_)
            CloseHandle(h_);
        h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
    }

private:
    HANDLE h_ = nullptr;
};

}  // namespace wire

#endif
