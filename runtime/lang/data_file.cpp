/*
 * Stores named values in one binary file and loads them back. On the way out a Sizer works out the
 * encoded size first, since the header in front carries it; encode then streams each value through
 * a Writer into a side file that is renamed into place. On the way in the header is held against
 * the real file size, and a Decoder builds values from a Reader that counts down the bytes left
 * and sums what it reads. Sizer, encode and Decoder describe the same layout and must change
 * together. Faults in the body travel as Damage to readDataFile, which words the error.
 */
#include "data_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "error.h"
#include "names.h"
#include "paths.h"
#include "runtime/wire/array_format.h"

namespace lang {

namespace {

constexpr unsigned char kMark[8] = {0x89, 'T', 'K', 'D', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kVersion = 1;
constexpr uint64_t kHeaderBytes = 24;
constexpr uint64_t kCheckBytes = 4;

struct Crc32 {
    uint32_t table[256];
    Crc32()
    {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    // Inverting on entry and on return cancels out between calls, so a sum taken in pieces,
    // starting from 0, equals one taken over the bytes in one go.
    uint32_t update(uint32_t crc, const void *data, size_t size) const
    {
        const unsigned char *p = static_cast<const unsigned char *>(data);
        crc = ~crc;
        for (size_t k = 0; k < size; ++k) crc = table[(crc ^ p[k]) & 0xFF] ^ (crc >> 8);
        return ~crc;
    }
};

const Crc32 &crc32()
{
    static const Crc32 c;
    return c;
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

bool holdsElements(ClassId cls) { return cls == ClassId::Logical || cls == ClassId::Char || isNumericClass(cls); }

// The classes a file may name, by the number it stores.
bool knownClass(uint8_t id, ClassId &cls)
{
    // The cast comes before the test, so cls means something only when the result is true. 0, 5
    // and numbers above 15 are refused.
    cls = static_cast<ClassId>(id);
    return id == 1 || id == 2 || id == 3 || id == 4 || (id >= 6 && id <= 15);
}

// A struct array has one item per field of each record: 3 records with 2 fields make 6.
uint64_t itemCount(const Value &v) { return v.isCell() ? v.numel() : v.numel() * v.fieldNames().size(); }

// Sizes stick at UINT64_MAX instead of wrapping, so a huge total still fails the limit in
// writeDataFile and does not come out small.
uint64_t addSaturating(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t mulSaturating(uint64_t a, uint64_t b) { return b && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// The encoded size of a value and how deep its containers go.  Containers
// that several places share are sized once: a value such as {c, c} built
// again and again is small in memory but vast in a file, and is refused
// before anything is written.
class Sizer {
public:
    explicit Sizer(const char *fname) : fname_(fname) {}

    // height counts container levels below a value: 0 for plain elements or an empty container, 2
    // for the outer cell of {{5}}.
    struct Measure {
        uint64_t bytes = 0;
        int height = 0;
    };

    // The outermost value is at depth 0, as on the wire: its deepest item
    // may be at kMaxDepth.
    uint64_t bytes(const Value &v, const std::string &name)
    {
        Measure m = of(v, name, 0);
        // A shared container met again deeper down is answered from measured_ without a walk, so
        // its depth was not tested there; the height catches it.
        if (m.height > wire::kMaxDepth) tooDeep(name);
        return m.bytes;
    }

private:
    Measure of(const Value &v, const std::string &name, int depth)
    {
        if (depth > wire::kMaxDepth) tooDeep(name);
        uint64_t bytes = sizeof(wire::ArrayHeader) + 8 * v.dims().count;
        if (v.isSparse()) {
            // The last column start is the number of stored entries; spare room beyond it counts
            // for nothing here because encode leaves it out. A real 3 by 3 matrix with 2 entries
            // adds 8 + 32 + 16 + 16 = 72 bytes to the header and dimensions.
            uint64_t nnz = v.jc()[v.cols()];
            return {bytes + 8 + 8 * (v.cols() + 1) + 8 * nnz + nnz * 8 * (v.isComplex() ? 2 : 1), 0};
        }
        if (holdsElements(v.classId())) return {bytes + mulSaturating(v.numel(), elementSize(v.classId()) * (v.isComplex() ? 2 : 1)), 0};
        if (!v.isCell() && !v.isStruct()) raise(std::string(fname_) + ": '" + name + "' is a " + v.className() + " value, which a data file cannot hold.");
        if (v.isStruct()) {
            bytes += 4;
            for (const std::string &f : v.fieldNames()) bytes += 4 + f.size();
        }
        uint64_t n = itemCount(v);
        // Returns early because an empty container has no item 0 whose address could serve as the
        // key below.
        if (n == 0) return {bytes, 0};
        // Values that share storage share the address of their first item, so that address
        // identifies the contents. It stays valid because the caller holds the values throughout.
        auto seen = measured_.find(&v.item(0));
        if (seen != measured_.end()) return {addSaturating(bytes, seen->second.bytes), seen->second.height};
        Measure items;
        for (uint64_t k = 0; k < n; ++k) {
            Measure m = of(v.item(k), name, depth + 1);
            items.bytes = addSaturating(items.bytes, addSaturating(1, m.bytes));
            items.height = std::max(items.height, m.height + 1);
        }
        measured_.emplace(&v.item(0), items);
        return {addSaturating(bytes, items.bytes), items.height};
    }

    [[noreturn]] void tooDeep(const std::string &name)
    {
        raise(std::string(fname_) + ": '" + name + "' nests cells or structs more than " + std::to_string(wire::kMaxDepth) +
              " levels deep, more than a data file holds.");
    }

    const char *fname_;
    std::unordered_map<const Value *, Measure> measured_;
};

class Writer {
public:
    explicit Writer(std::FILE *f) : f_(f) {}

    void put(const void *data, size_t size)
    {
        // After a failed write the later calls do nothing, so a caller can test ok() once at the
        // end.
        if (!size || !ok_) return;
        ok_ = std::fwrite(data, 1, size, f_) == size;
        crc_ = crc32().update(crc_, data, size);
        written_ += size;
    }
    template <class T> void putValue(const T &v) { put(&v, sizeof v); }
    void putText(const std::string &t)
    {
        putValue(static_cast<uint32_t>(t.size()));
        put(t.data(), t.size());
    }
    void resetCheck() { crc_ = 0; }
    uint32_t check() const { return crc_; }
    bool ok() const { return ok_; }
    uint64_t written() const { return written_; }

private:
    std::FILE *f_;
    uint32_t crc_ = 0;
    uint64_t written_ = 0;
    bool ok_ = true;
};

void encode(const Value &v, Writer &w)
{
    // Zeroed first, because Decoder::value refuses a header whose reserved part is not 0.
    wire::ArrayHeader h{};
    h.classId = static_cast<uint8_t>(v.classId());
    h.flags = (v.isComplex() ? wire::kComplex : 0) | (v.isSparse() ? wire::kSparse : 0);
    h.ndim = v.dims().count;
    w.putValue(h);
    for (int k = 0; k < v.dims().count; ++k) w.putValue(v.dims().size[k]);
    if (v.isSparse()) {
        uint64_t nnz = v.jc()[v.cols()];
        w.putValue(v.nzmax());
        w.put(v.jc(), 8 * (v.cols() + 1));
        w.put(v.ir(), 8 * nnz);
        w.put(v.data(), 8 * nnz);
        if (v.isComplex()) w.put(v.imagData(), 8 * nnz);
        return;
    }
    if (holdsElements(v.classId())) {
        size_t bytes = v.numel() * elementSize(v.classId());
        w.put(v.data(), bytes);
        if (v.isComplex()) w.put(v.imagData(), bytes);
        return;
    }
    if (v.isStruct()) {
        w.putValue(static_cast<uint32_t>(v.fieldNames().size()));
        for (const std::string &f : v.fieldNames()) w.putText(f);
    }
    const uint8_t present = 1;
    for (uint64_t k = 0; k < itemCount(v); ++k) {
        w.putValue(present);
        encode(v.item(k), w);
    }
}

void writeBody(Writer &w, const std::vector<NamedValue> &values, uint64_t fileBytes)
{
    w.put(kMark, sizeof kMark);
    w.putValue(kVersion);
    w.putValue(uint32_t(0));
    w.putValue(fileBytes);
    // The check covers the body alone, so the sum restarts once the header is out. A Reader
    // likewise starts at 0 behind the header.
    w.resetCheck();
    w.putValue(static_cast<uint32_t>(values.size()));
    for (const NamedValue &nv : values) {
        w.putText(nv.name);
        encode(nv.value, w);
    }
    uint32_t check = w.check();
    w.putValue(check);
}

// A file's fault, found while reading it.
struct Damage {
    std::string why;
};

class Reader {
public:
    Reader(std::FILE *f, uint64_t bodyBytes) : f_(f), left_(bodyBytes) {}

    void get(void *data, uint64_t size)
    {
        // Tested before the read, so left_ cannot wrap below zero and the sum only takes in bytes
        // that belong to the body.
        if (size > left_) throw Damage{"a size in it runs past its end"};
        if (size && std::fread(data, 1, static_cast<size_t>(size), f_) != size) throw Damage{"it could not be read to its end"};
        crc_ = crc32().update(crc_, data, static_cast<size_t>(size));
        left_ -= size;
    }
    template <class T> T getValue()
    {
        T v{};
        get(&v, sizeof v);
        return v;
    }
    std::string getText(uint64_t most)
    {
        uint32_t n = getValue<uint32_t>();
        // Both limits come before the string is made, so a false length cannot cause a large
        // allocation.
        if (n > most || n > left_) throw Damage{"a name is too long"};
        std::string t(n, '\0');
        get(t.data(), n);
        return t;
    }
    // True when `count` items of `each` bytes could still be in the file.
    bool fits(uint64_t count, uint64_t each) const { return each == 0 || count <= left_ / each; }
    uint64_t left() const { return left_; }
    uint32_t check() const { return crc_; }

private:
    std::FILE *f_;
    uint64_t left_;
    uint32_t crc_ = 0;
};

void require(bool ok, const char *why)
{
    if (!ok) throw Damage{why};
}

class Decoder {
public:
    explicit Decoder(Reader &in) : in_(in) {}

    Value value(int depth)
    {
        // value, item, cell and record call one another, and this test is what bounds that
        // recursion on a file's contents.
        require(depth <= wire::kMaxDepth, "its values nest too deeply");
        auto h = in_.getValue<wire::ArrayHeader>();
        require(h.ndim >= 2 && h.ndim <= Dims::kMax && h.reserved == 0, "an array has a bad dimension count");
        require((h.flags & ~(wire::kComplex | wire::kSparse)) == 0, "an array has unknown flags");
        ClassId cls;
        require(knownClass(h.classId, cls), "an array has an unknown class");
        Dims dims;
        dims.count = static_cast<uint8_t>(h.ndim);
        uint64_t numel = 1;
        for (int k = 0; k < h.ndim; ++k) {
            dims.size[k] = in_.getValue<uint64_t>();
            // 2^40 by 2^40 sticks at UINT64_MAX and is refused below, while a further dimension of
            // 0 brings the product back to 0, a valid empty array.
            numel = mulSaturating(numel, dims.size[k]);
        }
        require(numel != UINT64_MAX, "an array's element count overflows");
        bool complex = h.flags & wire::kComplex;
        if (h.flags & wire::kSparse) return sparse(cls, dims, complex);
        if (holdsElements(cls)) return full(cls, dims, numel, complex);
        require(!complex, "a container is marked complex");
        return cls == ClassId::Cell ? cell(dims, numel, depth) : record(dims, numel, depth);
    }

private:
    Value full(ClassId cls, const Dims &dims, uint64_t numel, bool complex)
    {
        require(!complex || isNumericClass(cls), "a text or logical array is marked complex");
        size_t es = elementSize(cls);
        // The bytes must be there before the array is made; its storage can start uninitialized
        // because the reads below fill it or throw.
        require(in_.fits(numel, es * (complex ? 2 : 1)), "a size in it runs past its end");
        Value v = Value::uninitialized(dims, cls, complex);
        in_.get(v.data(), numel * es);
        if (complex) in_.get(v.imagData(), numel * es);
        if (cls == ClassId::Logical)
            for (uint64_t k = 0; k < numel; ++k) require(v.as<uint8_t>()[k] <= 1, "a logical element is neither 0 nor 1");
        return v;
    }

    Value sparse(ClassId cls, const Dims &dims, bool complex)
    {
        require(dims.count == 2 && cls == ClassId::Double, "a sparse array is not a double matrix");
        uint64_t rows = dims.size[0], cols = dims.size[1];
        uint64_t nzmax = in_.getValue<uint64_t>();
        // A 0 by UINT64_MAX matrix passes the element count test, and cols + 1 would wrap to 0, so
        // that case is ruled out first.
        require(cols < UINT64_MAX && in_.fits(cols + 1, 8), "a size in it runs past its end");
        std::vector<uint64_t> jc(cols + 1);
        in_.get(jc.data(), 8 * jc.size());
        require(jc[0] == 0, "a sparse array's column starts are out of order");
        // Starting at 0 and never falling, the column starts keep the index loop at the end of
        // this function inside the nnz entries read.
        for (uint64_t j = 0; j < cols; ++j) require(jc[j] <= jc[j + 1], "a sparse array's column starts are out of order");
        uint64_t nnz = jc[cols];
        // An entry takes 8 bytes of row index and 8 of value, plus 8 for an imaginary part. nnz <=
        // nzmax also keeps the subtraction below from wrapping.
        require(nnz <= nzmax && in_.fits(nnz, complex ? 24 : 16), "a sparse array's sizes do not fit");
        // Spare room is not stored, so it is bounded by the shape: a few
        // bytes must not make the reader reserve gigabytes.
        require(nzmax - nnz <= std::max(mulSaturating(rows, cols), wire::kSparseSlack), "a sparse array asks for too much room");
        Value v = Value::sparse(rows, cols, nzmax, complex);
        std::copy(jc.begin(), jc.end(), v.jc());
        in_.get(v.ir(), 8 * nnz);
        in_.get(v.data(), 8 * nnz);
        if (complex) in_.get(v.imagData(), 8 * nnz);
        // Each column's rows strictly rising: what every sparse operation assumes.
        for (uint64_t j = 0; j < cols; ++j)
            for (uint64_t k = jc[j]; k < jc[j + 1]; ++k)
                require(v.ir()[k] < rows && (k == jc[j] || v.ir()[k - 1] < v.ir()[k]), "a sparse array's row indices are out of order");
        return v;
    }

    // depth is that of the container, so the item sits one deeper. A marker of 0 stands for a
    // default Value.
    Value item(int depth)
    {
        uint8_t present = in_.getValue<uint8_t>();
        require(present <= 1, "an item marker is neither 0 nor 1");
        return present ? value(depth + 1) : Value();
    }

    Value cell(const Dims &dims, uint64_t numel, int depth)
    {
        // An item takes at least its presence byte, so a count above the bytes left is false and
        // is caught before the cell is made.
        require(in_.fits(numel, 1), "a size in it runs past its end");
        Value c = Value::cell(dims);
        for (uint64_t k = 0; k < numel; ++k) c.item(k) = item(depth);
        return c;
    }

    Value record(const Dims &dims, uint64_t numel, int depth)
    {
        uint32_t count = in_.getValue<uint32_t>();
        require(count <= wire::kMaxFields && in_.fits(count, 4), "a struct has too many fields");
        std::vector<std::string> names;
        for (uint32_t f = 0; f < count; ++f) {
            names.push_back(in_.getText(kMaxNameLength));
            require(isValidName(names.back()), "a struct field has a name the language cannot hold");
            require(std::find(names.begin(), names.end() - 1, names.back()) == names.end() - 1, "a struct names a field twice");
        }
        // With fields, this bounds numel * count by the bytes left, so the product in the loop
        // cannot overflow. Without fields there are no items and the record count costs nothing in
        // the file.
        require(in_.fits(numel, std::max<uint64_t>(count, 1)) || count == 0, "a size in it runs past its end");
        Value s = Value::structArray(dims, names);
        for (uint64_t k = 0; k < numel * count; ++k) s.item(k) = item(depth);
        return s;
    }

    Reader &in_;
};

std::vector<NamedValue> decodeBody(Reader &in)
{
    uint32_t count = in.getValue<uint32_t>();
    require(in.fits(count, 4), "a size in it runs past its end");
    std::vector<NamedValue> values;
    Decoder decoder(in);
    for (uint32_t k = 0; k < count; ++k) {
        std::string name = in.getText(kMaxNameLength);
        require(isValidName(name), "a value has a name the language cannot hold");
        for (const NamedValue &nv : values) require(nv.name != name, "two values have the same name");
        values.push_back({name, decoder.value(0)});
    }
    // Taken before the stored sum is read, because that read folds its own 4 bytes into the
    // running sum.
    uint32_t computed = in.check();
    uint32_t stored = in.getValue<uint32_t>();
    require(in.left() == 0, "it holds bytes after its last value");
    require(stored == computed, "its check sum does not match its contents");
    return values;
}

struct Header {
    unsigned char mark[8];
    uint32_t version;
    uint32_t reserved;
    uint64_t bytes;
};
// readDataFile fills this struct with one read while writeBody puts the fields one by one, so
// padding would break the match.
static_assert(sizeof(Header) == kHeaderBytes);

}  // namespace

void writeDataFile(const std::string &path, const std::vector<NamedValue> &values, const char *fname)
{
    Sizer sizer(fname);
    uint64_t bytes = kHeaderBytes + 4 + kCheckBytes;
    for (const NamedValue &nv : values) bytes = addSaturating(bytes, addSaturating(4 + nv.name.size(), sizer.bytes(nv.value, nv.name)));
    // A file this program could not read back into memory is refused.
    if (bytes > 4 * arrayByteLimit())
        raise(std::string(fname) + ": the values would make a data file too large to load again.");
    // Sits beside the target, so the rename stays within one directory and the old file is
    // untouched until then.
    std::string part = path + ".part";
    File f(std::fopen(part.c_str(), "wb"), std::fclose);
    if (!f) raise(std::string(fname) + ": cannot write the file '" + path + "': " + systemReason() + ".");
    Writer w(f.get());
    writeBody(w, values, bytes);
    // Closing flushes what is still buffered, so its result counts as part of writing. Comparing
    // written() with bytes catches a Sizer and encode that disagree, which would leave a wrong
    // size in the header.
    bool ok = w.ok() && std::fclose(f.release()) == 0 && w.written() == bytes;
    std::error_code ec;
    if (ok) std::filesystem::rename(part, path, ec);
    if (!ok || ec) {
        std::string why = ok ? ec.message() : systemReason();
        std::filesystem::remove(part, ec);
        raise(std::string(fname) + ": writing the file '" + path + "' failed: " + why + ".");
    }
}

bool isDataFile(const std::string &path)
{
    File f(std::fopen(path.c_str(), "rb"), std::fclose);
    unsigned char mark[sizeof kMark];
    return f && std::fread(mark, 1, sizeof mark, f.get()) == sizeof mark && std::memcmp(mark, kMark, sizeof mark) == 0;
}

std::vector<NamedValue> readDataFile(const std::string &path, const char *fname)
{
    std::string said = std::string(fname) + ": the file '" + path + "' ";
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    File f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (ec || !f) raise(std::string(fname) + ": cannot open the file '" + path + "': " + (f ? ec.message() : systemReason()) + ".");
    Header h{};
    size_t got = std::fread(&h, 1, sizeof h, f.get());
    // Compares only the bytes that were read: a file cut off after 5 bytes of the mark is reported
    // as truncated, and an empty file as foreign.
    if (std::memcmp(h.mark, kMark, std::min(got, sizeof kMark)) != 0 || got == 0) raise(said + "is not a data file of this program.");
    if (got < sizeof h) raise(said + "is truncated: it ends inside its header.");
    if (h.version != kVersion)
        raise(said + "has data file version " + std::to_string(h.version) + "; this program reads version " + std::to_string(kVersion) + ".");
    // The smallest file has 24 + 4 + 4 = 32 bytes; the test also keeps the subtraction for the
    // Reader from wrapping.
    if (h.reserved != 0 || h.bytes < kHeaderBytes + 4 + kCheckBytes) raise(said + "is damaged: its header is not valid.");
    if (size < h.bytes) raise(said + "is truncated: it has " + std::to_string(size) + " of its " + std::to_string(h.bytes) + " bytes.");
    if (size > h.bytes) raise(said + "is damaged: it is longer than its header says.");
    Reader in(f.get(), h.bytes - kHeaderBytes);
    try {
        return decodeBody(in);
    } catch (const Damage &d) {
        raise(said + "is damaged: " + d.why + ".");
    } catch (const std::bad_alloc &) {
        raise(std::string(fname) + ": out of memory reading '" + path + "'.");
    }
}

}  // namespace lang
