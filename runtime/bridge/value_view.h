// Interpreter values as runtime/wire/array_walk.h looks at them and makes
// them, for the engine's codec and for the bridge to host arrays.
#ifndef TARVEK_BRIDGE_VALUE_VIEW_H
#define TARVEK_BRIDGE_VALUE_VIEW_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/value.h"

namespace lang {

// An empty 0x0 double inside a container is what an unset field or cell
// is to the interpreter.
inline bool isUnsetSlot(const Value &v)
{
    return v.isDouble() && !v.isComplex() && !v.isSparse() && v.dims().count == 2 && v.rows() == 0 && v.cols() == 0;
}

class ValueArrayView {
public:
    // With unsetIsAbsent such slots are shown as holding nothing, as the
    // array library keeps them and as they travel; otherwise as the empty
    // array they are.
    ValueArrayView(const Value &v, bool unsetIsAbsent) : v_(&v), unsetIsAbsent_(unsetIsAbsent) {}

    // A function handle has no code of the format and so cannot cross.
    uint8_t classId() const { return static_cast<uint8_t>(v_->classId()); }
    bool isComplex() const { return v_->isComplex(); }
    bool isSparse() const { return v_->isSparse(); }
    size_t ndim() const { return v_->dims().count; }
    const uint64_t *dims() const { return v_->dims().size; }
    const void *real() const { return v_->data(); }
    const void *imag() const { return v_->imagData(); }
    uint64_t nzmax() const { return v_->nzmax(); }
    const uint64_t *jc() const { return v_->jc(); }
    const uint64_t *ir() const { return v_->ir(); }
    int fieldCount() const { return static_cast<int>(v_->fieldNames().size()); }
    std::string_view fieldName(int f) const { return v_->fieldNames()[f]; }
    std::optional<ValueArrayView> child(uint64_t k) const
    {
        const Value &c = v_->item(k);
        if (unsetIsAbsent_ && isUnsetSlot(c))
            return std::nullopt;
        return ValueArrayView(c, unsetIsAbsent_);
    }

private:
    const Value *v_;
    bool unsetIsAbsent_;
};

// A value being made, or the caller's own value whose storage a decode
// writes into: that one is not moved until the decode has succeeded, so a
// failed one leaves it where it was.
struct ValueNode {
    std::optional<Value> own;
    Value *reused = nullptr;

    Value &get() { return reused ? *reused : *own; }
    Value take() { return std::move(get()); }
};

// Makes values.  The store raises its own errors where memory runs out, so
// every node it gives is made.
class ValueBuilder {
public:
    using Node = ValueNode;

    // A full array of the same class, complexity and shape as reusable,
    // whose storage no other value shares, is read into that storage at
    // the outermost level instead of into fresh memory.
    explicit ValueBuilder(Value *reusable = nullptr) : reusable_(reusable) {}

    static bool made(const Node &n) { return n.own || n.reused; }
    // A value has at most Dims::kMax dimensions; more are kept only when
    // they are ones.
    static bool holds(const uint64_t *dims, size_t ndim)
    {
        for (size_t k = Dims::kMax; k < ndim; ++k)
            if (dims[k] != 1)
                return false;
        return true;
    }

    Node full(uint8_t cls, const uint64_t *dims, size_t ndim, bool complex, bool top)
    {
        const Dims d = valueDims(dims, ndim);
        const auto c = static_cast<ClassId>(cls);
        Value *r = top ? reusable_ : nullptr;
        if (r && r->ownsPayloadAlone() && !r->isSparse() && r->classId() == c && r->isComplex() == complex &&
            r->dims() == d)
            return Node{std::nullopt, r};
        return Node{Value::uninitialized(d, c, complex)};
    }
    static Node sparse(uint64_t rows, uint64_t cols, uint64_t nzmax, bool complex)
    {
        return Node{Value::sparse(rows, cols, nzmax, complex)};
    }
    static Node cell(const uint64_t *dims, size_t ndim) { return Node{Value::cell(valueDims(dims, ndim))}; }
    static Node record(const uint64_t *dims, size_t ndim, std::vector<std::string> names)
    {
        return Node{Value::structArray(valueDims(dims, ndim), std::move(names))};
    }
    static void *real(Node &n) { return n.get().data(); }
    static void *imag(Node &n) { return n.get().imagData(); }
    static uint64_t *jc(Node &n) { return n.get().jc(); }
    static uint64_t *ir(Node &n) { return n.get().ir(); }
    static void set(Node &parent, uint64_t k, Node child) { parent.get().item(k) = child.take(); }

    // Dimensions past the last a value has fold into it, keeping every
    // element; trailing ones past the second go.
    static Dims valueDims(const uint64_t *sizes, size_t ndim)
    {
        Dims d;
        d.count = static_cast<uint8_t>(ndim < 2 ? 2 : ndim > Dims::kMax ? Dims::kMax : ndim);
        for (int k = 0; k < d.count; ++k)
            d.size[k] = k < static_cast<int>(ndim) ? sizes[k] : 1;
        for (size_t k = Dims::kMax; k < ndim; ++k)
            d.size[Dims::kMax - 1] *= sizes[k];
        d.trim();
        return d;
    }

private:
    Value *reusable_;
};

}  // namespace lang

#endif
