// Host arrays as array_walk.h looks at them and makes them.
#ifndef TARVEK_WIRE_HOST_ARRAY_VIEW_H
#define TARVEK_WIRE_HOST_ARRAY_VIEW_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/tv/tvhost.h"

namespace wire {

// A read-only view that is just a pointer: copying it copies no array, and it destroys nothing, so
// the array must outlive every view of it and of its children.
class HostArrayView {
public:
    explicit HostArrayView(const tvArray_tag *a) : a_(a) {}

    uint8_t classId() const { return static_cast<uint8_t>(tvGetClassID(a_)); }
    bool isComplex() const { return tvIsComplex(a_); }
    bool isSparse() const { return tvIsSparse(a_); }
    size_t ndim() const { return tvGetNumberOfDimensions_730(a_); }
    const uint64_t *dims() const { return a_->get_dimensions(); }
    const void *real() const { return tvGetData(a_); }
    const void *imag() const { return tvGetImagData(a_); }
    uint64_t nzmax() const { return tvGetNzmax_730(a_); }
    const uint64_t *jc() const { return tvGetJc_730(a_); }
    const uint64_t *ir() const { return tvGetIr_730(a_); }
    int fieldCount() const { return tvGetNumberOfFields(a_); }
    std::string_view fieldName(int f) const { return tvGetFieldNameByNumber(a_, f); }
    // Numbers the children of cells and structs with one flat index. In a struct the fields run
    // fastest: with 3 fields, k = 7 is element 2, field 1. The index is divided by the field
    // count, so a struct without fields must not be asked for a child. A null child comes back as
    // nullopt, leaving the caller to decide what an unset slot means.
    std::optional<HostArrayView> child(uint64_t k) const
    {
        const tvArray_tag *c = nullptr;
        if (tvIsCell(a_)) {
            c = tvGetCell_730(a_, k);
        } else {
            const auto nf = static_cast<uint64_t>(fieldCount());
            c = tvGetFieldByNumber_730(a_, k / nf, static_cast<int>(k % nf));
        }
        return c ? std::optional<HostArrayView>(HostArrayView(c)) : std::nullopt;
    }

private:
    const tvArray_tag *a_;
};

// The unique_ptr does not call this for null, so a node the library refused needs no special care.
struct HostArrayRelease {
    void operator()(tvArray a) const { tvDestroyArray(a); }
};
using OwnedHostArray = std::unique_ptr<tvArray_tag, HostArrayRelease>;

// Makes host arrays; a node is null where the library refused one.
struct HostArrayBuilder {
    using Node = OwnedHostArray;

    static bool made(const Node &a) { return a != nullptr; }
    // Host arrays keep every shape the format carries.
    static bool holds(const uint64_t *, size_t) { return true; }

    // The class number is the one HostArrayView::classId yields, so a viewed array's class can be
    // passed straight in. The unnamed last flag has no effect here.
    static Node full(uint8_t cls, const uint64_t *dims, size_t ndim, bool complex, bool)
    {
        return Node(tvCreateNumericArray_730(ndim, dims, static_cast<tvClassID>(cls), complex ? tvCOMPLEX : tvREAL));
    }
    static Node sparse(uint64_t rows, uint64_t cols, uint64_t nzmax, bool complex)
    {
        return Node(tvCreateSparse_730(rows, cols, nzmax, complex ? tvCOMPLEX : tvREAL));
    }
    static Node cell(const uint64_t *dims, size_t ndim) { return Node(tvCreateCellArray_730(ndim, dims)); }
    static Node record(const uint64_t *dims, size_t ndim, std::vector<std::string> names)
    {
        // These pointers lead into the strings of names, which stay alive until the creating call
        // has returned.
        std::vector<const char *> ptrs;
        for (const auto &n : names)
            ptrs.push_back(n.c_str());
        return Node(tvCreateStructArray_730(ndim, dims, static_cast<int>(ptrs.size()), ptrs.data()));
    }
    static void *real(Node &a) { return tvGetData(a.get()); }
    static void *imag(Node &a) { return tvGetImagData(a.get()); }
    static uint64_t *jc(Node &a) { return tvGetJc_730(a.get()); }
    static uint64_t *ir(Node &a) { return tvGetIr_730(a.get()); }
    // Splits k exactly as HostArrayView::child does, so an index read from one array fits the
    // other: with 2 fields, k = 5 is element 2, field 1. release() gives up ownership, otherwise
    // the node would destroy an array its parent now holds.
    static void set(Node &parent, uint64_t k, Node child)
    {
        if (tvIsCell(parent.get())) {
            tvSetCell_730(parent.get(), k, child.release());
        } else {
            const auto nf = static_cast<uint64_t>(tvGetNumberOfFields(parent.get()));
            tvSetFieldByNumber_730(parent.get(), k / nf, static_cast<int>(k % nf), child.release());
        }
    }
};

}  // namespace wire

#endif
