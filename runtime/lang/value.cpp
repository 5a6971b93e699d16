/*
 * Builds, reads, reshapes and grows the interpreter's values, with element storage either inline
 * in the value or in a reference-counted payload. The creation functions mostly funnel into one
 * maker, which trims the dimensions, decides between inline and payload, and checks the byte limit
 * before allocating. Reads go through the data pointers and a per-class conversion to double.
 * Copies share a payload, so code that writes through a raw pointer or an item reference must call
 * makeUnique first. The growing, field and complex operations here do that themselves. Letting go
 * of a payload unwinds nested containers with a loop instead of recursion.
 */
#include "value.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "error.h"

namespace lang {

namespace {

struct ClassName {
    ClassId cls;
    const char *name;
};

// Order matters in one place: entry() falls back on index 4, the double row, so a row inserted
// above it would change the fallback name.
constexpr ClassName kClasses[] = {
    {ClassId::Cell, "cell"},       {ClassId::Struct, "struct"},
    {ClassId::Logical, "logical"}, {ClassId::Char, "char"},
    {ClassId::Double, "double"},   {ClassId::Single, "single"},
    {ClassId::Int8, "int8"},       {ClassId::UInt8, "uint8"},
    {ClassId::Int16, "int16"},     {ClassId::UInt16, "uint16"},
    {ClassId::Int32, "int32"},     {ClassId::UInt32, "uint32"},
    {ClassId::Int64, "int64"},     {ClassId::UInt64, "uint64"},
    {ClassId::FunctionHandle, "function_handle"},
};

const ClassName &entry(ClassId cls)
{
    for (const auto &c : kClasses)
        if (c.cls == cls) return c;
    return kClasses[4];
}

// Integers of 64 bits beyond 2^53 are rounded by the conversion: 9007199254740993 reads as
// 9007199254740992.
template <class T> double readAs(const void *p, uint64_t k)
{
    return static_cast<double>(static_cast<const T *>(p)[k]);
}

double readElement(ClassId cls, const void *p, uint64_t k)
{
    switch (cls) {
    case ClassId::Double: return readAs<double>(p, k);
    case ClassId::Single: return readAs<float>(p, k);
    case ClassId::Int8: return readAs<int8_t>(p, k);
    case ClassId::UInt8: return readAs<uint8_t>(p, k);
    case ClassId::Int16: return readAs<int16_t>(p, k);
    case ClassId::UInt16: return readAs<uint16_t>(p, k);
    case ClassId::Int32: return readAs<int32_t>(p, k);
    case ClassId::UInt32: return readAs<uint32_t>(p, k);
    case ClassId::Int64: return readAs<int64_t>(p, k);
    case ClassId::UInt64: return readAs<uint64_t>(p, k);
    case ClassId::Logical: return readAs<uint8_t>(p, k);
    case ClassId::Char: return readAs<unsigned char>(p, k);
    // Containers and handles have no numeric element, so the pointer is not even looked at.
    default: return 0.0;
    }
}

// No single array may take more than this: a mistyped size must end as an
// error, not exhaust the machine.
uint64_t maxArrayBytes = sizeof(void *) == 8 ? (uint64_t(4) << 30) : (uint64_t(1) << 30);

}  // namespace

uint64_t arrayByteLimit() { return maxArrayBytes; }
// The limit is shared by the whole process and consulted only when storage is created or grown, so
// lowering it leaves existing values as they are.
void setArrayByteLimit(uint64_t bytes) { maxArrayBytes = bytes; }

const char *className(ClassId cls) { return entry(cls).name; }
size_t elementSize(ClassId cls)
{
    switch (cls) {
    case ClassId::Double:
    case ClassId::Int64:
    case ClassId::UInt64: return 8;
    case ClassId::Single:
    case ClassId::Int32:
    case ClassId::UInt32: return 4;
    case ClassId::Int16:
    case ClassId::UInt16: return 2;
    case ClassId::Int8:
    case ClassId::UInt8:
    case ClassId::Logical:
    case ClassId::Char: return 1;
    default: return 0;
    }
}

// Depends on the integer classes having consecutive numbers, Int8 = 8 to UInt64 = 15, with no
// other class between them.
bool isIntegerClass(ClassId cls) { return cls >= ClassId::Int8 && cls <= ClassId::UInt64; }
bool isFloatClass(ClassId cls) { return cls == ClassId::Double || cls == ClassId::Single; }
bool isNumericClass(ClassId cls) { return isFloatClass(cls) || isIntegerClass(cls); }

// The match is exact, case included, and out is left untouched on failure. A function handle is
// refused by name because it cannot be made from a class and a size alone.
bool classFromName(std::string_view name, ClassId &out)
{
    for (const auto &c : kClasses)
        if (name == c.name && c.cls != ClassId::FunctionHandle) {
            out = c.cls;
            return true;
        }
    return false;
}

// An overflowing product saturates at UINT64_MAX instead of wrapping to a small number. The size
// checks compare this count with a quotient of the byte limit, so a saturated count is refused
// there.
uint64_t Dims::numel() const
{
    uint64_t n = 1;
    for (int k = 0; k < count; ++k)
        if (__builtin_mul_overflow(n, size[k], &n)) return UINT64_MAX;
    return n;
}

void Dims::trim()
{
    while (count > 2 && size[count - 1] == 1) --count;
    // Sizes past count are put back to 1, so 3x4x1x1 ends as count 2 with clean trailing entries,
    // while 2x3x1x5 keeps all four.
    for (int k = count; k < kMax; ++k) size[k] = 1;
}

bool Dims::operator==(const Dims &other) const
{
    // Indexing past a shape's count yields 1, so comparing up to the longer count makes 3x4 equal
    // to an untrimmed 3x4x1.
    int n = count > other.count ? count : other.count;
    for (int k = 0; k < n; ++k)
        if ((*this)[k] != other[k]) return false;
    return true;
}

std::string Dims::text() const
{
    std::string s;
    for (int k = 0; k < count; ++k) {
        if (k) s += 'x';
        s += std::to_string(size[k]);
    }
    return s;
}

namespace {
// Pointer-sized, so that counting costs one locked add on both architectures.
std::atomic<size_t> livePayloads{0};
}  // namespace

// Relaxed order is enough because the counter is only a tally; no other data is published through
// it.
Payload::Payload() { livePayloads.fetch_add(1, std::memory_order_relaxed); }

uint64_t livePayloadCount() { return livePayloads.load(std::memory_order_relaxed); }

// Every container payload this one holds is taken into a list, shared ones
// too: the last holder to let go of a payload adopts its items, so a chain
// of containers shared at every level ({c, c} again and again) is also
// released without a recursion per level.
Payload::~Payload()
{
    livePayloads.fetch_sub(1, std::memory_order_relaxed);
    std::vector<std::shared_ptr<Payload>> pending;
    auto adopt = [&pending](std::vector<Value> &items) {
        // Moving the pointer out leaves a null behind, so when the vector destroys its values
        // there is no nested container left to recurse into. Payloads without items stay, as they
        // end without going deeper.
        for (Value &v : items)
            if (v.payload_ && !v.payload_->items.empty()) pending.push_back(std::move(v.payload_));
    };
    adopt(items);
    while (!pending.empty()) {
        // Taken off the list before adopt() pushes more onto it. At the end of each turn p lets go
        // of a payload whose containers have already been moved out, so the nested destructor call
        // finds nothing to follow.
        std::shared_ptr<Payload> p = std::move(pending.back());
        pending.pop_back();
        // While others still hold the payload its items must stay intact for them. For {c, c}, c
        // is listed twice: the first turn sees a count of 2 and just lets go, the second sees 1
        // and adopts the items.
        if (p.use_count() == 1) adopt(p->items);
    }
}

// At least one byte is allocated, so even an empty buffer built here has a non-null pointer; bytes
// and capacity still say 0.
Buffer::Buffer(size_t n, bool zero) : bytes(n), capacity(n), ptr(new unsigned char[n ? n : 1])
{
    if (zero) std::memset(ptr.get(), 0, n);
}

void Buffer::grow(size_t n, size_t limit)
{
    if (n > capacity) {
        // Doubles the capacity, but not past limit, and never goes below n. With capacity 80 and n
        // 88, wanted is 160; with a limit of 100 it is 100; with n 300 it is 300.
        size_t wanted = std::max(n, std::min(capacity * 2, std::max(limit, n)));
        // Allocated before ptr is replaced, so a failed allocation leaves the old block and its
        // sizes intact.
        std::unique_ptr<unsigned char[]> moved(new unsigned char[wanted]);
        if (bytes) std::memcpy(moved.get(), ptr.get(), bytes);
        ptr = std::move(moved);
        capacity = wanted;
    }
    // Spare room was never initialised, so the new part is cleared here, whether or not the block
    // moved. A smaller n would make n - bytes wrap around, hence the rule that this only grows.
    std::memset(ptr.get() + bytes, 0, n - bytes);
    bytes = n;
}

// Only the used bytes are copied. The clone has no spare capacity, so its first growth has to
// move.
Buffer Buffer::clone() const
{
    Buffer b(bytes, false);
    if (bytes) std::memcpy(b.ptr.get(), ptr.get(), bytes);
    return b;
}

Value Value::scalar(double v)
{
    Value r;
    r.dims_ = Dims(1, 1);
    r.scalar_ = v;
    return r;
}

Value Value::complexScalar(double re, double im)
{
    // A complex value needs a payload even at 1x1, since the inline slot has room for one real
    // element only.
    Value r = zeros(Dims(1, 1), ClassId::Double, true);
    r.re()[0] = re;
    r.im()[0] = im;
    return r;
}

Value Value::logical(bool v)
{
    Value r = zeros(Dims(1, 1), ClassId::Logical);
    // The inline slot is typed double but holds the element in its own class's representation,
    // here in its first byte.
    r.as<uint8_t>()[0] = v ? 1 : 0;
    return r;
}

Value Value::zeros(const Dims &dims, ClassId cls, bool complex) { return make(dims, cls, complex, true); }

Value Value::uninitialized(const Dims &dims, ClassId cls, bool complex)
{
    return make(dims, cls, complex, false);
}

Value Value::make(const Dims &dims, ClassId cls, bool complex, bool zero)
{
    Value r;
    r.cls_ = cls;
    r.dims_ = dims;
    // Trimmed before counting and storing, so that shape tests such as isRealScalar() can rely on
    // a count of 2 for matrices.
    r.dims_.trim();
    uint64_t n = r.dims_.numel();
    // One real element of any numeric, logical or char class lives inline.
    if (!complex && n == 1 && elementSize(cls) > 0) return r;
    r.payload_ = std::make_shared<Payload>();
    if (cls == ClassId::Cell) {
        // Dividing the limit instead of multiplying n keeps the test itself from overflowing, also
        // for a saturated count.
        if (n > maxArrayBytes / sizeof(Value)) raise("Out of memory: a " + r.dims_.text() + " cell array is too large.");
        r.payload_->items.resize(n);
        return r;
    }
    // The number of items depends on the fields, so structArray() sizes them once it knows how
    // many there are.
    if (cls == ClassId::Struct) return r;
    size_t es = elementSize(cls);
    // With the 4 GiB limit, 536870912 doubles fit in one part, so 30000x30000 (900000000) is
    // refused.
    if (n > maxArrayBytes / (es ? es : 1)) raise("Out of memory: a " + r.dims_.text() + " array is too large.");
    r.payload_->real = Buffer(n * es, zero);
    if (complex) {
        r.complex_ = true;
        r.payload_->imag = Buffer(n * es, zero);
    }
    return r;
}

Value Value::matrix(uint64_t rows, uint64_t cols, ClassId cls, bool complex)
{
    return zeros(Dims(rows, cols), cls, complex);
}

Value Value::string(std::string_view text)
{
    // Empty text becomes 0x0, not 1x0. A single byte is held inline, and data() returns the right
    // address in both cases.
    Value r = matrix(text.empty() ? 0 : 1, text.size(), ClassId::Char);
    if (!text.empty()) std::memcpy(r.data(), text.data(), text.size());
    return r;
}

Value Value::row(const std::vector<double> &values)
{
    Value r = matrix(1, values.size());
    if (!values.empty()) std::memcpy(r.data(), values.data(), values.size() * sizeof(double));
    return r;
}

Value Value::cell(const Dims &dims) { return zeros(dims, ClassId::Cell); }

Value Value::functionHandle(std::shared_ptr<const FunctionHandle> handle)
{
    Value r;
    r.cls_ = ClassId::FunctionHandle;
    r.dims_ = Dims(1, 1);
    r.payload_ = std::make_shared<Payload>();
    r.payload_->handle = std::move(handle);
    return r;
}

const FunctionHandle &Value::handle() const
{
    if (!isFunctionHandle() || !payload_ || !payload_->handle) raise("The value is not a function handle.");
    return *payload_->handle;
}

Value Value::structArray(const Dims &dims, std::vector<std::string> fields)
{
    Value r = zeros(dims, ClassId::Struct);
    // Counting one extra slot per record keeps the divisor above zero and bounds the record count
    // even when there are no fields.
    if (r.numel() > maxArrayBytes / sizeof(Value) / (fields.size() + 1))
        raise("Out of memory: a " + r.dims_.text() + " struct array is too large.");
    // Items lie record by record: two records with fields a and b are stored as a0, b0, a1, b1.
    // Must run before the names are moved away, as it needs their count.
    r.payload_->items.resize(r.numel() * fields.size());
    r.payload_->fields = std::move(fields);
    return r;
}

Value Value::sparse(uint64_t rows, uint64_t cols, uint64_t nzmax, bool complex)
{
    Value r;
    r.dims_ = Dims(rows, cols);
    r.sparse_ = true;
    r.complex_ = complex;
    // Even a 1x1 sparse value gets a payload, so a missing payload implies a full array and
    // isRealScalar() need not test for sparsity.
    r.payload_ = std::make_shared<Payload>();
    // An entry takes up to 24 bytes: 8 for the row index and 8 for each of the real and imaginary
    // values. Each column start takes 8.
    if (nzmax > maxArrayBytes / 24 || cols > maxArrayBytes / 8) raise("Out of memory: the sparse array is too large.");
    Payload &p = *r.payload_;
    p.nzmax = nzmax;
    p.jc.assign(cols + 1, 0);
    p.ir.assign(nzmax, 0);
    p.real = Buffer(nzmax * sizeof(double), true);
    if (complex) p.imag = Buffer(nzmax * sizeof(double), true);
    return r;
}

uint64_t Value::cols() const
{
    uint64_t n = 1;
    for (int k = 1; k < dims_.count; ++k) n *= dims_.size[k];
    return n;
}

bool Value::isVector() const
{
    return dims_.count == 2 && (dims_.size[0] == 1 || dims_.size[1] == 1);
}

bool Value::reshape(const Dims &dims)
{
    // Elements keep their linear order, so only the dimensions change and a shared payload needs
    // no copy. Sparse storage depends on the column count and is refused.
    if (dims.numel() != numel() || sparse_) return false;
    dims_ = dims;
    dims_.trim();
    return true;
}

// A function handle has no elements: whatever asks for them gets an
// error rather than a pointer to nothing.
const void *Value::data() const
{
    // The address lies inside this Value, so it is good only as long as the Value itself stays in
    // place.
    if (!payload_) return &scalar_;
    if (cls_ == ClassId::FunctionHandle) raise("A function_handle value has no elements; call it instead.");
    return payload_->real.ptr.get();
}

// Does not detach a shared payload: call makeUnique() before writing, or every copy sees the
// change. Take the pointer afterwards, since detaching moves the data.
void *Value::data()
{
    if (!payload_) return &scalar_;
    if (cls_ == ClassId::FunctionHandle) raise("A function_handle value has no elements; call it instead.");
    return payload_->real.ptr.get();
}

const void *Value::imagData() const { return complex_ ? payload_->imag.ptr.get() : nullptr; }
void *Value::imagData() { return complex_ ? payload_->imag.ptr.get() : nullptr; }

// The index is not checked, so k must be below the number of stored elements.
double Value::elementAsDouble(uint64_t k) const { return readElement(cls_, data(), k); }

double Value::imagAsDouble(uint64_t k) const
{
    return complex_ ? readElement(cls_, imagData(), k) : 0.0;
}

void Value::makeComplex()
{
    if (complex_) return;
    // No payload means an inline scalar or the default 0x0 array. The element is copied as raw
    // bytes of its class, and for 0x0 both parts become empty buffers.
    if (!payload_) {
        size_t bytes = numel() * elementSize(cls_);
        auto p = std::make_shared<Payload>();
        p->real = Buffer(bytes, false);
        if (bytes) std::memcpy(p->real.ptr.get(), &scalar_, bytes);
        p->imag = Buffer(bytes, true);
        payload_ = std::move(p);
        complex_ = true;
        return;
    }
    // Without this, other holders of the payload would have their imaginary buffer replaced too.
    makeUnique();
    // Sparse parts run parallel to the row indices, so their length is nzmax, not rows times
    // columns.
    size_t n = sparse_ ? payload_->nzmax : numel();
    payload_->imag = Buffer(n * elementSize(cls_), true);
    complex_ = true;
}

void Value::dropZeroImag()
{
    if (!complex_) return;
    size_t n = sparse_ ? payload_->nzmax : numel();
    const unsigned char *p = payload_->imag.ptr.get();
    // Scanned before detaching, so an array that stays complex is not copied. Negative zero counts
    // as zero, while a NaN keeps the imaginary part.
    for (size_t k = 0; k < n; ++k)
        if (readElement(cls_, p, k) != 0.0) return;
    makeUnique();
    payload_->imag = Buffer();
    complex_ = false;
    // A real full 1x1 goes back inline, which isRealScalar() expects. The slot is cleared first
    // because a class narrower than 8 bytes overwrites only part of it.
    if (!sparse_ && numel() == 1) {
        scalar_ = 0.0;
        std::memcpy(&scalar_, payload_->real.ptr.get(), elementSize(cls_));
        payload_.reset();
    }
}

std::string Value::text() const
{
    if (cls_ != ClassId::Char) return std::string();
    return std::string(static_cast<const char *>(data()), numel());
}

// Containers are checked on every access: a slip elsewhere must end as an
// error, never as a read past the items.
Value &Value::item(uint64_t k)
{
    // Values that are not containers have no items and fail here as well. The message counts from
    // 1, so k = 0 is reported as item 1.
    if (!payload_ || k >= payload_->items.size()) raise("A " + std::string(className()) + " value has no item " + std::to_string(k + 1) + ".");
    return payload_->items[k];
}

const Value &Value::item(uint64_t k) const
{
    if (!payload_ || k >= payload_->items.size()) raise("A " + std::string(className()) + " value has no item " + std::to_string(k + 1) + ".");
    return payload_->items[k];
}

const std::vector<std::string> &Value::fieldNames() const
{
    // A static empty list lets the function return a reference even when there is no payload.
    static const std::vector<std::string> none;
    return payload_ ? payload_->fields : none;
}

int Value::fieldIndex(std::string_view name) const
{
    const auto &f = fieldNames();
    for (size_t k = 0; k < f.size(); ++k)
        if (f[k] == name) return static_cast<int>(k);
    return -1;
}

Value &Value::field(uint64_t record, int f)
{
    // With 3 fields, record 2 and field 1 give item 7. A -1 from fieldIndex() must be caught
    // beforehand: for record 1 it would select item 2, the last field of record 0.
    return item(record * fieldNames().size() + f);
}

const Value &Value::field(uint64_t record, int f) const
{
    return item(record * fieldNames().size() + f);
}

int Value::addField(std::string name)
{
    int existing = fieldIndex(name);
    if (existing >= 0) return existing;
    makeUnique();
    Payload &p = *payload_;
    size_t nf = p.fields.size();
    uint64_t n = numel();
    // One more field widens every record, so items shift: with 2 fields, record 1 starts at item 2
    // before and at item 3 after. The last slot of each record stays an empty 0x0 value.
    std::vector<Value> items(n * (nf + 1));
    for (uint64_t r = 0; r < n; ++r)
        for (size_t f = 0; f < nf; ++f) items[r * (nf + 1) + f] = std::move(p.items[r * nf + f]);
    p.items = std::move(items);
    p.fields.push_back(std::move(name));
    return static_cast<int>(nf);
}

void Value::removeField(int f)
{
    makeUnique();
    Payload &p = *payload_;
    size_t nf = p.fields.size();
    uint64_t n = numel();
    // The remaining items keep their order, and fields after f move down by one, so field numbers
    // obtained earlier are no longer valid. f must be an existing field.
    std::vector<Value> items;
    items.reserve(n * (nf - 1));
    for (uint64_t r = 0; r < n; ++r)
        for (size_t k = 0; k < nf; ++k)
            if (static_cast<int>(k) != f) items.push_back(std::move(p.items[r * nf + k]));
    p.items = std::move(items);
    p.fields.erase(p.fields.begin() + f);
}

uint64_t Value::nzmax() const { return sparse_ ? payload_->nzmax : 0; }
// These accessors go straight to the payload, so they are for sparse values only. Writing through
// them needs makeUnique() first.
uint64_t *Value::jc() { return payload_->jc.data(); }
const uint64_t *Value::jc() const { return payload_->jc.data(); }
uint64_t *Value::ir() { return payload_->ir.data(); }
const uint64_t *Value::ir() const { return payload_->ir.data(); }

namespace {

// True when the elements of an array of `from` sit at the same linear
// positions in one of `to`: the sizes agree up to the first that differs,
// and every size of `from` past that one is 1.
bool keepsPlaces(const Dims &from, const Dims &to)
{
    int count = std::max(from.count, to.count), k = 0;
    while (k < count && from[k] == to[k]) ++k;
    // Equal or shrinking shapes do not qualify. From 3x2 to 3x4 the first difference is the last
    // used size, so places hold; from 3x2 to 4x2 the second column would start at position 4
    // instead of 3.
    if (k == count || from[k] > to[k]) return false;
    for (++k; k < count; ++k)
        if (from[k] != 1) return false;
    return true;
}

}  // namespace

bool Value::growKeepingPlaces(const Dims &dims)
{
    // An inline scalar has no buffer to extend and an empty array has nothing to keep, so both
    // return false and the caller must build the larger array itself.
    if (!payload_ || sparse_ || isEmpty() || !keepsPlaces(dims_, dims)) return false;
    const uint64_t n = dims.numel();
    const size_t perElement = isCell() ? sizeof(Value) : isStruct() ? sizeof(Value) * (fieldNames().size() + 1)
                                                                      : elementSize(cls_);
    // A function handle has no elements to keep in place.
    if (perElement == 0) return false;
    // Refused before anything is detached or resized, so the value is unchanged after the error.
    if (n > maxArrayBytes / perElement) raise("Out of memory: a " + dims.text() + " array is too large.");
    makeUnique();
    if (isCell() || isStruct()) {
        // Records lie one after another, so added records go at the end and the existing items
        // keep their index.
        payload_->items.resize(isCell() ? n : n * fieldNames().size());
    } else {
        // Going from 1x10 to 1x11 doubles takes 80 bytes of capacity to 160, so the next nine
        // single-element steps need no move.
        payload_->real.grow(n * perElement, maxArrayBytes);
        if (complex_) payload_->imag.grow(n * perElement, maxArrayBytes);
    }
    dims_ = dims;
    dims_.trim();
    return true;
}

void Value::makeUnique()
{
    if (!payload_ || payload_.use_count() == 1) return;
    // Filled member by member, as Payload cannot be copied; a member added to it must be added
    // here too, or detached values lose it.
    auto p = std::make_shared<Payload>();
    p->real = payload_->real.clone();
    p->imag = payload_->imag.clone();
    p->jc = payload_->jc;
    p->ir = payload_->ir;
    p->nzmax = payload_->nzmax;
    // Copies the nested values but not their payloads, which stay shared. Writing inside a nested
    // value needs a makeUnique() on that value as well.
    p->items = payload_->items;
    p->fields = payload_->fields;
    p->handle = payload_->handle;
    payload_ = std::move(p);
}

}  // namespace lang
