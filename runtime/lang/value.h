// The interpreter's value: an array stored column by column, of one class,
// with the same classes, shapes and layouts as the host array library so
// that the two convert into each other without loss.
//
// Copies share their payload; a value is copied on write (makeUnique).  A
// real 1x1 array of a numeric, logical or char class keeps its element
// inline, with no payload at all: that is what keeps scalar loops free of
// heap traffic.
#ifndef TARVEK_LANG_VALUE_H
#define TARVEK_LANG_VALUE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lang {

// The numbers are those of the array library's class identifiers.
enum class ClassId : uint8_t {
    Cell = 1,
    Struct = 2,
    Logical = 3,
    Char = 4,
    Double = 6,
    Single = 7,
    Int8 = 8,
    UInt8 = 9,
    Int16 = 10,
    UInt16 = 11,
    Int32 = 12,
    UInt32 = 13,
    Int64 = 14,
    UInt64 = 15
};

const char *className(ClassId cls);
// Element size in bytes of numeric, logical and char classes (0 otherwise).
size_t elementSize(ClassId cls);
bool isIntegerClass(ClassId cls);
bool isFloatClass(ClassId cls);
// Double, single and the integer classes.
bool isNumericClass(ClassId cls);
// Looks a class up by its name; false when there is none.
bool classFromName(std::string_view name, ClassId &out);

// Dimension sizes, rows first; always at least two.
struct Dims {
    static constexpr int kMax = 4;
    uint8_t count = 2;
    uint64_t size[kMax] = {0, 0, 1, 1};

    Dims() = default;
    Dims(uint64_t rows, uint64_t cols) : size{rows, cols, 1, 1} {}
    uint64_t operator[](int k) const { return k < count ? size[k] : 1; }
    uint64_t numel() const;
    // Drops trailing singleton dimensions past the second.
    void trim();
    bool operator==(const Dims &other) const;
    // "3x4", "2x3x5".
    std::string text() const;
};

struct Payload;

class Value {
public:
    // The empty 0x0 double array.
    Value() = default;

    static Value scalar(double v);
    static Value complexScalar(double re, double im);
    static Value logical(bool v);
    // A zero-filled full array of the class.
    static Value zeros(const Dims &dims, ClassId cls = ClassId::Double, bool complex = false);
    // Like zeros, without the fill, for results written in full at once.
    static Value uninitialized(const Dims &dims, ClassId cls = ClassId::Double, bool complex = false);
    static Value matrix(uint64_t rows, uint64_t cols, ClassId cls = ClassId::Double,
                        bool complex = false);
    // A 1xN char array of the text's bytes, taken unchanged.
    static Value string(std::string_view text);
    // A row vector of doubles.
    static Value row(const std::vector<double> &values);
    static Value cell(const Dims &dims);
    static Value structArray(const Dims &dims, std::vector<std::string> fields);
    // Sparse double m x n with room for nzmax entries (jc zero-filled).
    static Value sparse(uint64_t rows, uint64_t cols, uint64_t nzmax, bool complex = false);

    ClassId classId() const { return cls_; }
    const char *className() const { return lang::className(cls_); }
    bool isComplex() const { return complex_; }
    bool isSparse() const { return sparse_; }
    bool isNumeric() const { return isNumericClass(cls_); }
    bool isChar() const { return cls_ == ClassId::Char; }
    bool isLogical() const { return cls_ == ClassId::Logical; }
    bool isCell() const { return cls_ == ClassId::Cell; }
    bool isStruct() const { return cls_ == ClassId::Struct; }
    bool isDouble() const { return cls_ == ClassId::Double; }
    // A real, full double 1x1 value (held inline).
    bool isRealScalar() const
    {
        return !payload_ && cls_ == ClassId::Double && dims_.count == 2 && dims_.size[0] == 1 && dims_.size[1] == 1;
    }

    const Dims &dims() const { return dims_; }
    uint64_t rows() const { return dims_.size[0]; }
    uint64_t cols() const;  // product of all dimensions past the first
    uint64_t numel() const { return dims_.numel(); }
    bool isEmpty() const { return numel() == 0; }
    bool isScalar() const { return numel() == 1; }
    bool isVector() const;
    // Same element count required; false when it differs.
    bool reshape(const Dims &dims);

    // Full numeric, logical and char data, column by column.
    const void *data() const;
    void *data();
    const void *imagData() const;
    void *imagData();
    const double *re() const { return static_cast<const double *>(data()); }
    double *re() { return static_cast<double *>(data()); }
    const double *im() const { return static_cast<const double *>(imagData()); }
    double *im() { return static_cast<double *>(imagData()); }
    template <class T> const T *as() const { return static_cast<const T *>(data()); }
    template <class T> T *as() { return static_cast<T *>(data()); }
    // Element k (real part) of a full numeric, logical or char array as a double.
    double elementAsDouble(uint64_t k) const;
    double imagAsDouble(uint64_t k) const;
    double scalarValue() const { return isRealScalar() ? scalar_ : elementAsDouble(0); }
    // The element of a real double scalar, for loops that hold one
    // (isRealScalar() must be true).
    double realScalar() const { return scalar_; }
    void setRealScalar(double v) { scalar_ = v; }
    // Adds a zero imaginary part (double or single).
    void makeComplex();
    // Drops an imaginary part that is all zero.
    void dropZeroImag();

    // The bytes of a char array, column by column.
    std::string text() const;

    // Cell items and struct records: items(k) is cell k; for a struct,
    // field f of record k.
    Value &item(uint64_t k);
    const Value &item(uint64_t k) const;
    const std::vector<std::string> &fieldNames() const;
    int fieldIndex(std::string_view name) const;  // -1 when absent
    Value &field(uint64_t record, int f);
    const Value &field(uint64_t record, int f) const;
    int addField(std::string name);  // returns its number; existing fields kept
    void removeField(int f);

    // Sparse storage: column starts jc[0..n], row indices ir[0..nzmax),
    // values pr/pi[0..nzmax).
    uint64_t nzmax() const;
    uint64_t *jc();
    const uint64_t *jc() const;
    uint64_t *ir();
    const uint64_t *ir() const;

    // Gives this value a payload of its own before it is written to.
    void makeUnique();
    // Grows a full array to dims when every element keeps its place (the
    // old layout is the start of the new one, as when a vector or the last
    // dimension grows): the new elements are zeros (empty for cells and
    // records).  Storage grows geometrically and in place when no other
    // value shares it, so growing one element at a time costs amortised
    // constant time.  False when the elements would move.
    bool growKeepingPlaces(const Dims &dims);
    // True when no other value holds this payload (it may be written in place).
    bool ownsPayloadAlone() const { return payload_ && payload_.use_count() == 1; }

private:
    static Value make(const Dims &dims, ClassId cls, bool complex, bool zero);

    ClassId cls_ = ClassId::Double;
    bool complex_ = false;
    bool sparse_ = false;
    Dims dims_;
    double scalar_ = 0.0;
    std::shared_ptr<Payload> payload_;

    friend struct Payload;
};

// An uninitialised byte block (arrays of 1e7 doubles must not pay for a
// zero fill they do not need).
struct Buffer {
    size_t bytes = 0;
    size_t capacity = 0;  // of ptr; more than bytes only in a buffer that grew
    std::unique_ptr<unsigned char[]> ptr;

    Buffer() = default;
    explicit Buffer(size_t n, bool zero);
    Buffer clone() const;
    // To n bytes (at least bytes), zero-filled past the old end; room for
    // twice the old capacity is taken when it must move, up to limit.
    void grow(size_t n, size_t limit);
};

struct Payload {
    Buffer real;
    Buffer imag;
    std::vector<uint64_t> jc;
    std::vector<uint64_t> ir;
    uint64_t nzmax = 0;
    std::vector<Value> items;
    std::vector<std::string> fields;

    Payload();
    Payload(const Payload &) = delete;
    Payload &operator=(const Payload &) = delete;
    // Releases nested cells and structs one level at a time, so that no
    // depth of nesting can exhaust the stack.
    ~Payload();
};

// Values holding a payload (all but inline scalars) that are alive now:
// what tests compare to know that nothing leaked.
uint64_t livePayloadCount();

// The most bytes one array may take: 4 GiB in a 64-bit host, 1 GiB in a
// 32-bit one.  A test harness may lower it to keep its runs small.
uint64_t arrayByteLimit();
void setArrayByteLimit(uint64_t bytes);

}  // namespace lang

#endif
