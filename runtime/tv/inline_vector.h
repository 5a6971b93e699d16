// A growable list of plain values that keeps the first N inside the array
// record.  Most arrays have two dimensions and a module call's arguments
// and results are mostly scalars: an allocation for each list would cost
// more than everything else in making such an array.  Longer lists live in
// the pool like every other piece of an array.
#ifndef TARVEK_RUNTIME_TV_INLINE_VECTOR_H
#define TARVEK_RUNTIME_TV_INLINE_VECTOR_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "small_pool.h"

namespace tv {

// Element by element: the few items of a typical list are copied faster
// inline than through a call to the C runtime's memmove, which is what the
// compiler would otherwise turn these loops into.
template <typename T, typename From>
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void copyItems(T *to, const From *from, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        to[i] = static_cast<T>(from[i]);
}

template <typename T>
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void fillItems(T *to, T value, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        to[i] = value;
}

template <typename T, size_t N>
class InlineVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    InlineVector() = default;
    InlineVector(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    template <typename From>
    InlineVector(const From *first, const From *last)
    {
        assign(first, last);
    }
    InlineVector(const InlineVector &other) { assign(other.begin(), other.end()); }
    InlineVector(InlineVector &&other) noexcept { take(other); }
    InlineVector &operator=(const InlineVector &other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    InlineVector &operator=(InlineVector &&other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~InlineVector() { release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T *data() { return data_; }
    const T *data() const { return data_; }
    T *begin() { return data_; }
    T *end() { return data_ + size_; }
    const T *begin() const { return data_; }
    const T *end() const { return data_ + size_; }
    T &operator[](size_t i) { return data_[i]; }
    const T &operator[](size_t i) const { return data_[i]; }
    T &back() { return data_[size_ - 1]; }
    const T &back() const { return data_[size_ - 1]; }

    // Throws std::bad_alloc (and keeps the contents) when there is no room.
    void reserve(size_t count)
    {
        if (count <= capacity_)
            return;
        size_t capacity = std::max(count, capacity_ * 2);
        T *grown = static_cast<T *>(poolAllocate(capacity * sizeof(T)));
        size_t size = size_;
        std::memcpy(static_cast<void *>(grown), data_, size * sizeof(T));  // may be large: one bulk copy
        release();
        data_ = grown;
        size_ = size;
        capacity_ = capacity;
    }
    void push_back(T value)
    {
        reserve(size_ + 1);
        data_[size_++] = value;
    }
    void pop_back() { --size_; }
    void assign(size_t count, T value)
    {
        reserve(count);
        if (count <= N)
            fillItems(data_, value, count);
        else
            std::fill(data_, data_ + count, value);
        size_ = count;
    }
    template <typename From>
    void assign(const From *first, const From *last)
    {
        size_t count = static_cast<size_t>(last - first);
        reserve(count);
        if (count <= N)
            copyItems(data_, first, count);
        else
            std::copy(first, last, data_);
        size_ = count;
    }
    // A list of fixed length that fits inline, given to an empty list: a
    // copy of constant size that needs no call.
    template <size_t K>
    void assignInline(const T (&items)[K])
    {
        static_assert(K <= N);
        std::memcpy(static_cast<void *>(data_), items, sizeof items);
        size_ = K;
    }
    // Takes a block made elsewhere as the storage of count items, given
    // back through poolFree like the pool's own when the list lets it go.
    // The list must be empty; the block must be too large to be pooled.
    void adopt(T *block, size_t count)
    {
        data_ = block;
        size_ = count;
        capacity_ = count;
    }
        bool operator==(const InlineVector &other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

private:
    alignas(16) T inline_[N];
    T *data_ = inline_;
    size_t size_ = 0;
    size_t capacity_ = N;

    bool isInline() const { return data_ == inline_; }
    void release()
    {
        if (!isInline())
            poolFree(data_, capacity_ * sizeof(T));
        data_ = inline_;
        size_ = 0;
        capacity_ = N;
    }
    // `this` holds nothing of its own when called.
    void take(InlineVector &other)
    {
        if (other.isInline()) {
            std::memcpy(static_cast<void *>(inline_), other.inline_, sizeof inline_);  // fixed size: no call
            data_ = inline_;
        } else {
            data_ = other.data_;
            capacity_ = other.capacity_;
        }
        size_ = other.size_;
        other.data_ = other.inline_;
        other.size_ = 0;
        other.capacity_ = N;
    }
};

} // namespace tv

#endif
