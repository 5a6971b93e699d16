// Arrays built from vectors and matrices: diagonals, triangular parts,
// coordinate grids and logarithmic spacing.
#include <cmath>
#include <cstring>
#include <numbers>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Element `from` of src into element `to` of dst, a full array of the same
// class: bytes, so that 64-bit integers keep every digit.
void copyElement(const Value &src, uint64_t from, Value &dst, uint64_t to)
{
    size_t size = elementSize(src.classId());
    std::memcpy(static_cast<unsigned char *>(dst.data()) + to * size,
                static_cast<const unsigned char *>(src.data()) + from * size, size);
    if (src.isComplex())
        std::memcpy(static_cast<unsigned char *>(dst.imagData()) + to * size,
                    static_cast<const unsigned char *>(src.imagData()) + from * size, size);
}

// A full numeric, logical or char matrix of at most two dimensions.
Value matrixArgument(const Args &args, const char *fname)
{
    Value a = argNumeric(args, 0, fname);
    if (a.dims().count > 2) raise(std::string(fname) + ": the argument must be a vector or a 2-D matrix, not " +
                                  a.dims().text() + ".");
    return a;
}

// The diagonal offset k of argument 1 (0 when absent).
int64_t offsetArgument(const Args &args, const char *fname)
{
    if (args.size() < 2) return 0;
    double k = argScalar(args, 1, fname);
    if (k != std::floor(k) || std::fabs(k) > 2e9) raise(std::string(fname) + ": the diagonal offset must be an integer.");
    return static_cast<int64_t>(k);
}

// diag(v, k): a square matrix with v on diagonal k; diag(A, k): diagonal
// k of A as a column.
Results diag(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "diag");
    Value a = matrixArgument(args, "diag");
    int64_t k = offsetArgument(args, "diag");
    uint64_t shift = static_cast<uint64_t>(k < 0 ? -k : k);
    if (a.rows() == 1 || a.cols() == 1) {
        uint64_t n = a.numel() + shift;
        requireArrayRoom(static_cast<double>(n) * static_cast<double>(n), elementSize(a.classId()), "diag");
        Value r = Value::zeros(Dims(n, n), a.classId(), a.isComplex());
        for (uint64_t j = 0; j < a.numel(); ++j) {
            uint64_t row = k >= 0 ? j : j + shift, col = k >= 0 ? j + shift : j;
            copyElement(a, j, r, row + col * n);
        }
        return {r};
    }
    uint64_t firstRow = k < 0 ? shift : 0, firstCol = k >= 0 ? shift : 0;
    uint64_t length = 0;
    if (firstRow < a.rows() && firstCol < a.cols()) length = std::min(a.rows() - firstRow, a.cols() - firstCol);
    Value r = Value::zeros(Dims(length, 1), a.classId(), a.isComplex());
    for (uint64_t j = 0; j < length; ++j) copyElement(a, firstRow + j + (firstCol + j) * a.rows(), r, j);
    return {r};
}

// triu(A, k) keeps the elements on and above diagonal k; tril(A, k) those
// on and below it.
Results triangle(Args &args, const char *fname, bool upper)
{
    checkArgCount(args, 1, 2, fname);
    Value a = matrixArgument(args, fname);
    int64_t k = offsetArgument(args, fname);
    Value r = Value::zeros(a.dims(), a.classId(), a.isComplex());
    for (uint64_t col = 0; col < a.cols(); ++col)
        for (uint64_t row = 0; row < a.rows(); ++row) {
            int64_t above = static_cast<int64_t>(col) - static_cast<int64_t>(row);
            if (upper ? above >= k : above <= k) copyElement(a, row + col * a.rows(), r, row + col * a.rows());
        }
    return {r};
}

// Grid coordinate `axis` of a grid of size d: element (i1, i2, i3) is
// element i_axis of v.
Value gridCoordinate(const Value &v, const Dims &d, int axis)
{
    Value r = Value::zeros(d, v.classId(), v.isComplex());
    uint64_t stride = 1;
    for (int k = 0; k < axis; ++k) stride *= d[k];
    for (uint64_t at = 0; at < r.numel(); ++at) copyElement(v, at / stride % d[axis], r, at);
    return r;
}

// The grid of vectors (numbered in the order they vary along rows,
// columns and pages) and one coordinate array per result.
Results grid(Args &args, int nargout, const char *fname, bool swapFirstTwo)
{
    checkArgCount(args, 1, 3, fname);
    size_t outputs = static_cast<size_t>(std::max(nargout, 1));
    if (outputs > 3 || (args.size() > 1 && outputs > args.size()))
        raise(std::string(fname) + ": " + std::to_string(outputs) + " results need as many vectors.");
    std::vector<Value> vectors;
    for (size_t k = 0; k < args.size(); ++k) {
        Value v = argNumeric(args, k, fname);
        if (!v.isVector() && !v.isEmpty()) raise(std::string(fname) + ": the arguments must be vectors.");
        vectors.push_back(v);
    }
    size_t axes = args.size() == 1 ? std::max<size_t>(outputs, swapFirstTwo ? 2 : 1) : args.size();
    while (vectors.size() < axes) vectors.push_back(vectors[0]);
    Dims d;
    d.count = static_cast<uint8_t>(std::max<size_t>(2, axes));
    d.size[1] = 1;
    for (size_t k = 0; k < axes; ++k) d.size[k] = vectors[k].numel();
    if (swapFirstTwo) std::swap(d.size[0], d.size[1]);
    double elements = static_cast<double>(d[0]) * static_cast<double>(d[1]) * static_cast<double>(d[2]);
    requireArrayRoom(elements * static_cast<double>(outputs), sizeof(double), fname);
    Results out;
    for (size_t k = 0; k < outputs; ++k) {
        int axis = static_cast<int>(k);
        if (swapFirstTwo && k < 2) axis = 1 - axis;
        out.push_back(gridCoordinate(vectors[k], d, axis));
    }
    return out;
}

// logspace(a, b, n): n points from 10^a to 10^b (50 unless given); a b of
// pi ends them at pi itself.
Results logspace(Context &, Args &args, int)
{
    checkArgCount(args, 2, 3, "logspace");
    double a = argScalar(args, 0, "logspace"), b = argScalar(args, 1, "logspace");
    double count = args.size() == 3 ? std::floor(argScalar(args, 2, "logspace")) : 50;
    if (std::isnan(count) || count > 2e9) raise("logspace: the number of points must be a number up to 2e9.");
    uint64_t n = count < 1 ? 0 : static_cast<uint64_t>(count);
    if (b == std::numbers::pi) b = std::log10(std::numbers::pi);
    requireArrayRoom(static_cast<double>(n), sizeof(double), "logspace");
    Value r = Value::matrix(1, n);
    for (uint64_t k = 0; k < n; ++k)
        r.re()[k] = std::pow(10.0, n == 1 ? b : a + (b - a) * static_cast<double>(k) / static_cast<double>(n - 1));
    return {r};
}

}  // namespace

void registerGridBuiltins()
{
    registerBuiltin("diag", diag);
    registerBuiltin("triu", [](Context &, Args &a, int) { return triangle(a, "triu", true); });
    registerBuiltin("tril", [](Context &, Args &a, int) { return triangle(a, "tril", false); });
    registerBuiltin("meshgrid", [](Context &, Args &a, int n) { return grid(a, n, "meshgrid", true); });
    registerBuiltin("ndgrid", [](Context &, Args &a, int n) { return grid(a, n, "ndgrid", false); });
    registerBuiltin("logspace", logspace);
}

}  // namespace lang
