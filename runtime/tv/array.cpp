#include "array.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "creation_failure.h"
#include "outside_blocks.h"
#include "registry.h"

namespace tv {
namespace {

// Bytes for count elements, or nothing when that cannot be allocated.
std::optional<size_t> storageBytes(uint64_t count, size_t size)
{
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(std::max<uint64_t>(count, 1), size, &bytes) ||
        bytes > static_cast<uint64_t>(PTRDIFF_MAX)) {
        noteShortfall(Shortfall::Size);
        return std::nullopt;
    }
    return static_cast<size_t>(bytes);
}

// Hands a filled-in array to the registry; null when building it failed.
template <typename Build>
Array *make(Build build)
{
    try {
        // Default-initialised: value-initialising would clear the whole
        // record before its members are set, which costs more than the rest.
        std::unique_ptr<Array> a(new Array);
        if (!build(*a))
            return nullptr;
        enterArray(a.get());
        return a.release();
    } catch (const std::bad_alloc &) {
        noteShortfall(Shortfall::Memory);
        return nullptr;
    } catch (const std::length_error &) {
        noteShortfall(Shortfall::Size);
        return nullptr;
    }
}

bool validFieldNames(const std::vector<std::string> &fields)
{
    std::unordered_set<std::string> seen;
    for (const auto &f : fields)
        if (f.empty() || !seen.insert(f).second)
            return false;
    return true;
}

bool contains(const Array &outer, const Array *inner)
{
    for (const Array *a = inner; a; a = a->container)
        if (a == &outer)
            return true;
    return false;
}

void detachFromContainer(Array *a)
{
    auto &siblings = a->container->parts->values;
    std::replace(siblings.begin(), siblings.end(), a, static_cast<Array *>(nullptr));
    a->container = nullptr;
}

} // namespace

size_t elementSize(tvClassID cls)
{
    switch (cls) {
    case tvDOUBLE_CLASS:
    case tvINT64_CLASS:
    case tvUINT64_CLASS:
        return 8;
    case tvSINGLE_CLASS:
    case tvINT32_CLASS:
    case tvUINT32_CLASS:
        return 4;
    case tvINT16_CLASS:
    case tvUINT16_CLASS:
        return 2;
    case tvINT8_CLASS:
    case tvUINT8_CLASS:
    case tvLOGICAL_CLASS:
    case tvCHAR_CLASS:
        return 1;
    default:
        return 0;
    }
}

bool isNumericClass(tvClassID cls)
{
    return cls >= tvDOUBLE_CLASS && cls <= tvUINT64_CLASS;
}

const char *className(tvClassID cls)
{
    static const char *const names[] = {"unknown", "cell",  "struct", "logical", "char",
                                        "void",    "double", "single", "int8",   "uint8",
                                        "int16",   "uint16", "int32",  "uint32", "int64",
                                        "uint64"};
    size_t i = static_cast<size_t>(cls);
    return i < std::size(names) ? names[i] : "unknown";
}

std::optional<uint64_t> elementCount(const Dims &dims)
{
    uint64_t count = 1;
    for (uint64_t d : dims)
        if (__builtin_mul_overflow(count, d, &count))
            return std::nullopt;
    return count;
}

uint64_t numberOfElements(const Array &a) { return elementCount(a.dims).value_or(0); }

Dims normalized(Dims dims)
{
    while (dims.size() < 2)
        dims.push_back(1);
    while (dims.size() > 2 && dims.back() == 1)
        dims.pop_back();
    return dims;
}

namespace {

// Zero-filled element storage of a numeric, logical or char array.
void setElements(Array &a, tvClassID cls, bool complex, size_t bytes)
{
    a.cls = cls;
    a.complex = complex;
    a.real.assign(bytes, std::byte{0});
    if (complex)
        a.imag.assign(bytes, std::byte{0});
}

// Gives the array its shape; the bytes of each part of its elements, or
// nothing when they cannot be addressed.
std::optional<size_t> setShape(Array &a, Dims dims, size_t elementBytes)
{
    a.dims = normalized(std::move(dims));
    auto count = elementCount(a.dims);
    if (!count) {
        noteShortfall(Shortfall::Size);
        return std::nullopt;
    }
    return storageBytes(*count, elementBytes);
}

} // namespace

Array *makeNumeric(Dims dims, tvClassID cls, bool complex)
{
    size_t size = elementSize(cls);
    if (size == 0 || (complex && !isNumericClass(cls)))
        return nullptr;
    return make([&](Array &a) {
        auto bytes = setShape(a, std::move(dims), size);
        if (!bytes)
            return false;
        setElements(a, cls, complex, *bytes);
        return true;
    });
}

namespace {

// A block handed to an array under construction until the array holds it.
struct HandedBlock {
    void *block;
    tvBlockRelease release;
    ~HandedBlock()
    {
        if (block)
            release(block);
    }
    void into(Bytes &storage, size_t bytes)
    {
        enterOutsideBlock(block, release);
        storage.adopt(static_cast<std::byte *>(std::exchange(block, nullptr)), bytes);
    }
};

} // namespace

Array *makeNumericOver(Dims dims, tvClassID cls, void *real, void *imag, size_t blockBytes, tvBlockRelease release)
{
    HandedBlock realBlock{real, release}, imagBlock{imag, release};
    size_t size = elementSize(cls);
    if (!real || size == 0 || (imag && !isNumericClass(cls)))
        return nullptr;
    return make([&](Array &a) {
        auto bytes = setShape(a, std::move(dims), size);
        // A small block would go back to the pool's free lists.
        if (!bytes || *bytes > blockBytes || *bytes <= kPooledBytes)
            return false;
        a.cls = cls;
        a.complex = imag != nullptr;
        realBlock.into(a.real, *bytes);
        if (imag)
            imagBlock.into(a.imag, *bytes);
        return true;
    });
}

// The array module calls pass and return most, made with no check that
// could fail but the one for memory.
Array *makeRealScalar(double value)
{
    const uint64_t shape[] = {1, 1};
    std::byte element[sizeof value];
    std::memcpy(element, &value, sizeof value);
    return make([&](Array &a) {
        a.dims.assignInline(shape);
        a.real.assignInline(element);
        return true;
    });
}

// The two-dimensional case of makeNumeric, which module calls make most:
// no list of dimensions to build and normalise.
Array *makeMatrix(uint64_t m, uint64_t n, tvClassID cls, bool complex)
{
    size_t size = elementSize(cls);
    uint64_t count = 0;
    if (size == 0 || (complex && !isNumericClass(cls)))
        return nullptr;
    if (__builtin_mul_overflow(m, n, &count)) {
        noteShortfall(Shortfall::Size);
        return nullptr;
    }
    auto bytes = storageBytes(count, size);
    if (!bytes)
        return nullptr;
    return make([&](Array &a) {
        a.dims.push_back(m);
        a.dims.push_back(n);
        setElements(a, cls, complex, *bytes);
        return true;
    });
}

Array *makeSparse(uint64_t m, uint64_t n, uint64_t nzmax, bool complex)
{
    return make([&](Array &a) {
        nzmax = std::max<uint64_t>(nzmax, 1);
        auto bytes = storageBytes(nzmax, sizeof(double));
        auto columns = storageBytes(n + 1, sizeof(uint64_t));
        if (!bytes || !columns)
            return false;
        if (n == UINT64_MAX || !elementCount({m, n})) {
            noteShortfall(Shortfall::Size);
            return false;
        }
        a.dims = {m, n};
        a.sparse = true;
        a.complex = complex;
        a.real.assign(*bytes, std::byte{0});
        if (complex)
            a.imag.assign(*bytes, std::byte{0});
        a.parts = std::make_unique<ArrayParts>();
        a.parts->ir.assign(static_cast<size_t>(nzmax), 0);
        a.parts->jc.assign(static_cast<size_t>(n + 1), 0);
        return true;
    });
}

Array *makeStruct(Dims dims, const std::vector<std::string> &fields)
{
    if (!validFieldNames(fields))
        return nullptr;
    return make([&](Array &a) {
        a.dims = normalized(std::move(dims));
        auto count = elementCount(a.dims);
        uint64_t slots = 0;
        if (!count || __builtin_mul_overflow(*count, fields.size(), &slots)) {
            noteShortfall(Shortfall::Size);
            return false;
        }
        if (!storageBytes(slots, sizeof(Array *)))
            return false;
        a.cls = tvSTRUCT_CLASS;
        a.parts = std::make_unique<ArrayParts>();
        a.parts->fields = fields;
        a.parts->values.assign(static_cast<size_t>(slots), nullptr);
        return true;
    });
}

Array *makeCell(Dims dims)
{
    return make([&](Array &a) {
        a.dims = normalized(std::move(dims));
        auto count = elementCount(a.dims);
        if (!count) {
            noteShortfall(Shortfall::Size);
            return false;
        }
        if (!storageBytes(*count, sizeof(Array *)))
            return false;
        a.cls = tvCELL_CLASS;
        a.parts = std::make_unique<ArrayParts>();
        a.parts->values.assign(static_cast<size_t>(*count), nullptr);
        return true;
    });
}

namespace {

// A copy of everything but the stored values, whose slots stay empty.
Array *copyWithoutValues(const Array &from)
{
    return make([&](Array &a) {
        a.cls = from.cls;
        a.complex = from.complex;
        a.sparse = from.sparse;
        a.dims = from.dims;
        a.real = from.real;
        a.imag = from.imag;
        if (from.parts) {
            a.parts = std::make_unique<ArrayParts>();
            a.parts->ir = from.parts->ir;
            a.parts->jc = from.parts->jc;
            a.parts->fields = from.parts->fields;
            a.parts->values.assign(from.parts->values.size(), nullptr);
        }
        return true;
    });
}

// Stores a fresh copy into a fresh container: neither can be stored
// elsewhere or hold the other, so none of store()'s checks (one of which
// walks up every container) is needed.
void adoptCopy(Array &container, size_t slot, Array *copy)
{
    container.parts->values[slot] = copy;
    forgetFromScope(copy);
    copy->container = &container;
}

// Takes a stored value out of its container's last slots, or null when
// none is left.  Needs no memory, so destroying can never fail.
Array *popStoredValue(Array &container)
{
    if (!container.parts)
        return nullptr;
    auto &values = container.parts->values;
    while (!values.empty()) {
        Array *value = values.back();
        values.pop_back();
        if (value)
            return value;
    }
    return nullptr;
}

} // namespace

// Level by level with a list of its own, not by recursion: values nest
// as deep as their makers like, and the stack is small.
Array *duplicate(const Array &from)
{
    Array *root = copyWithoutValues(from);
    if (!root || !hasValueSlots(from))
        return root;
    try {
        std::vector<std::pair<const Array *, Array *>> pending{{&from, root}};
        while (!pending.empty()) {
            auto [source, copy] = pending.back();
            pending.pop_back();
            const StoredValues &values = source->parts->values;
            for (size_t i = 0; i < values.size(); ++i) {
                if (!values[i])
                    continue;
                Array *child = copyWithoutValues(*values[i]);
                if (!child) {
                    destroy(root);
                    return nullptr;
                }
                adoptCopy(*copy, i, child);
                if (hasValueSlots(*child))
                    pending.emplace_back(values[i], child);
            }
        }
    } catch (const std::bad_alloc &) {
        destroy(root);
        return nullptr;
    }
    return root;
}

namespace {

// Depth first without recursion: a stored value still points at its
// container, which is the way back up once the value is gone.  Out of
// line, so that the plain case below needs no frame of its own: a speed
// hint of the module call path, measured with the others (see callForOne
// in runtime/bridge/module_loader.cpp).
__attribute__((noinline)) void destroyWithContents(Array *a)
{
    if (a->container)
        detachFromContainer(a);
    Array *node = a;
    while (node) {
        if (Array *value = popStoredValue(*node)) {
            node = value;
            continue;
        }
        Array *container = node->container;
        leaveArray(node);
        delete node;
        node = container;
    }
}

} // namespace

// Most arrays hold no others and are stored in none, and go at once.
void destroy(Array *a)
{
    if (!a)
        return;
    if (a->parts || a->container) {
        destroyWithContents(a);
        return;
    }
    leaveArray(a);
    delete a;
}

bool store(Array &container, size_t slot, Array *value)
{
    if (!holdsArrays(container) || slot >= container.parts->values.size())
        return false;
    StoredValues &values = container.parts->values;
    Array *old = values[slot];
    if (value == old)
        return true;
    // A value lives in one place only, and never inside itself.
    if (value && (!isLive(value) || value->container || contains(*value, &container)))
        return false;
    values[slot] = value;
    if (value) {
        forgetFromScope(value);
        value->container = &container;
    }
    if (old) {
        old->container = nullptr;
        destroy(old);
    }
    return true;
}

} // namespace tv
