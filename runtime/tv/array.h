// The array object behind every tvArray handle, and the traits of its
// classes.  Everything in libtv works on this one record.
#ifndef TARVEK_RUNTIME_TV_ARRAY_H
#define TARVEK_RUNTIME_TV_ARRAY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "array_records.h"
#include "host/tv.h"
#include "inline_vector.h"
#include "runtime/tv/tvhost.h"
#include "small_pool.h"

namespace tv {

using Dims = InlineVector<uint64_t, 4>;
// Room inline for a complex double scalar.
using Bytes = InlineVector<std::byte, 16>;

struct Array;

// What only sparse arrays, structs and cells have.  It lives apart from the
// record and is made only for them, so that the many plain numeric arrays
// neither set up nor release any of it.
struct ArrayParts {
    std::vector<uint64_t, PoolAllocator<uint64_t>> ir, jc;  // sparse storage only
    std::vector<std::string> fields;                         // struct only
    std::vector<Array *, PoolAllocator<Array *>> values;     // struct (record-major) or cell: owned, null when empty

    static void *operator new(size_t bytes) { return poolAllocate(bytes); }
    static void operator delete(void *parts, size_t bytes) { poolFree(parts, bytes); }
};

using StoredValues = decltype(ArrayParts::values);

struct Array final : tvArray_tag {
    tvClassID cls = tvDOUBLE_CLASS;
    bool complex = false;
    bool sparse = false;
    Dims dims;                          // at least two, rows first
    Bytes real;                         // element bytes; never empty, so data pointers are never null
    Bytes imag;                         // empty unless complex
    std::unique_ptr<ArrayParts> parts;  // always there for sparse arrays, structs and cells, never otherwise
    Array *container = nullptr;         // set while stored in a struct or cell
    size_t logSlot = 0;                 // 1 + its place in the log of the open call scopes, 0 for none

    static void *operator new(size_t) { return allocateRecord(); }
    static void operator delete(void *record) { releaseRecord(record); }
};

// A module call in a loop mostly makes a real double scalar that the host
// takes and releases at once.  The record of the last one released that
// way is parked, still set up as a real scalar, so that making the next
// one stores its value instead of building a record anew.  A parked record
// is free: not live, not counted, in no log.  It always lies in the
// current slab, which gives it back when another slab becomes current.
inline void parkRealScalar(Array *a)
{
    CurrentSlab &c = currentSlab;
    uintptr_t offset = reinterpret_cast<uintptr_t>(a) - c.base;
    if (c.parkedScalar || offset >= c.bytes) {
        delete a;
        return;
    }
    c.marks[markOf(offset)] = 0;
    --c.used;
    c.parkedScalar = a;
}

// The parked record, live again, or null when none is parked.
inline Array *unparkRealScalar()
{
    CurrentSlab &c = currentSlab;
    auto *a = static_cast<Array *>(c.parkedScalar);
    if (!a)
        return nullptr;
    c.parkedScalar = nullptr;
    c.marks[markOf(reinterpret_cast<uintptr_t>(a) - c.base)] = 1;
    ++c.used;
    return a;
}

inline Array *cast(tvArray_tag *a) { return static_cast<Array *>(a); }
inline const Array *cast(const tvArray_tag *a) { return static_cast<const Array *>(a); }

// Bytes per element of a class holding element data, 0 for struct and cell.
size_t elementSize(tvClassID cls);
bool isNumericClass(tvClassID cls);
inline bool holdsArrays(const Array &a) { return a.cls == tvSTRUCT_CLASS || a.cls == tvCELL_CLASS; }
const char *className(tvClassID cls);
// Whether the array has value slots, set or not: a struct with fields and
// records, or a cell with elements.
inline bool hasValueSlots(const Array &a) { return a.parts && !a.parts->values.empty(); }

// The product of the dimensions, or nothing when it overflows.
std::optional<uint64_t> elementCount(const Dims &dims);
uint64_t numberOfElements(const Array &a);
// Pads to two dimensions and drops trailing singletons beyond the second.
Dims normalized(Dims dims);

// The constructors return null when the shape or class is unusable or
// memory runs out; a returned array is already live.
Array *makeNumeric(Dims dims, tvClassID cls, bool complex);
Array *makeMatrix(uint64_t m, uint64_t n, tvClassID cls, bool complex);
Array *makeRealScalar(double value);
// Over element blocks of blockBytes made elsewhere (outside_blocks.h):
// they are the array's from the call on, released at once when it gives null.
Array *makeNumericOver(Dims dims, tvClassID cls, void *real, void *imag, size_t blockBytes, tvBlockRelease release);
Array *makeSparse(uint64_t m, uint64_t n, uint64_t nzmax, bool complex);
Array *makeStruct(Dims dims, const std::vector<std::string> &fields);
Array *makeCell(Dims dims);
Array *duplicate(const Array &a);

// Releases the array and everything stored in it.
void destroy(Array *a);

// Stores value at slot of its container, destroying what was there; false
// (and nothing changes) when the value cannot be stored there.
bool store(Array &container, size_t slot, Array *value);

}  // namespace tv

#endif
