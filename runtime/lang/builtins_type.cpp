// Shape and class questions, and class conversions.
#include <cmath>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Returns a reference into args, so it is valid only as long as the argument list is.
const Value &only(const Args &args, const char *fname)
{
    checkArgCount(args, 1, 1, fname);
    return args[0];
}

// test is a plain function pointer, so only functions and lambdas without captures fit. The name
// is kept as a pointer, not copied, and is read again at each call for error messages; it must
// therefore outlive the registration, as a string literal does.
void question(const char *name, bool (*test)(const Value &))
{
    registerBuiltin(name, [name, test](Context &, Args &args, int) -> Results {
        return {Value::logical(test(only(args, name)))};
    });
}

void elementTest(const char *name, bool (*test)(double re, double im))
{
    registerBuiltin(name, [name, test](Context &, Args &args, int) -> Results {
        // The elements are visited by linear index over the full size, and the logical result is a
        // full array even for a sparse argument.
        Value v = toFull(only(args, name));
        if (!(v.isNumeric() || v.isLogical() || v.isChar()))
            raise(std::string(name) + ": the argument must be numeric, not " + v.className() + ".");
        Value r = Value::zeros(v.dims(), ClassId::Logical);
        for (uint64_t k = 0; k < v.numel(); ++k) r.as<uint8_t>()[k] = test(v.elementAsDouble(k), v.imagAsDouble(k));
        return {r};
    });
}

Results sizeOf(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 2, "size");
    const Dims &d = args[0].dims();
    if (args.size() == 2) {
        double k = argScalar(args, 1, "size");
        if (k < 1 || k != std::floor(k)) raise("size: the dimension must be a positive integer.");
        // The dimension is capped at 8 before the cast, because a huge double such as 1e300 does
        // not fit an int. NaN never gets here, as it differs from its own floor.
        return {Value::scalar(static_cast<double>(d[static_cast<int>(std::min(k, 8.0)) - 1]))};
    }
    if (nargout <= 1) {
        std::vector<double> v;
        for (int k = 0; k < d.count; ++k) v.push_back(static_cast<double>(d.size[k]));
        return {Value::row(v)};
    }
    Results r;
    for (int k = 0; k < nargout; ++k) {
        double n = static_cast<double>(d[k]);
        // The last output takes in all remaining dimensions, so that the product of the outputs
        // stays the number of elements: a 2-by-3-by-4 array asked for two outputs gives 2 and 12.
        // With more outputs than dimensions the inner loop has nothing to multiply.
        if (k == nargout - 1)
            for (int j = k + 1; j < d.count; ++j) n *= static_cast<double>(d.size[j]);
        r.push_back(Value::scalar(n));
    }
    return r;
}

// The three group names are tested first; any other name must equal the class name exactly,
// including case.
bool isaClass(const Value &v, const std::string &name)
{
    if (name == "numeric") return v.isNumeric();
    if (name == "float") return isFloatClass(v.classId());
    if (name == "integer") return isIntegerClass(v.classId());
    return name == v.className();
}

// char('a', 'bcd') and char({'a', 'bcd'}): rows padded with blanks.
Value charRows(const std::vector<std::string> &rows)
{
    size_t width = 0;
    for (const std::string &r : rows) width = std::max(width, r.size());
    Value v = Value::matrix(rows.size(), width, ClassId::Char);
    char *p = v.as<char>();
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < width; ++j) p[i + j * rows.size()] = j < rows[i].size() ? rows[i][j] : ' ';
    return v;
}

Results toChar(Context &, Args &args, int)
{
    if (args.empty()) return {Value::string("")};
    // A single argument that is not a cell is converted in place of being split into rows, so it
    // keeps its shape.
    if (args.size() == 1 && !args[0].isCell()) return {convertClass(args[0], ClassId::Char)};
    std::vector<std::string> rows;
    // Cells and plain arguments may be mixed; their rows are stacked in argument order. A cell
    // adds one row per item, while a char matrix adds each of its own rows.
    for (const Value &a : args) {
        if (a.isCell()) {
            for (uint64_t k = 0; k < a.numel(); ++k) {
                const Value &item = a.item(k);
                if (!item.isChar()) raise("char: cell items must be text.");
                rows.push_back(item.text());
            }
        } else {
            Value c = convertClass(a, ClassId::Char);
            for (uint64_t i = 0; i < c.rows(); ++i) {
                std::string row;
                for (uint64_t j = 0; j < c.cols(); ++j) row += c.as<char>()[i + j * c.rows()];
                rows.push_back(row);
            }
            // An empty text with no rows still takes up a blank line, so char('a', '', 'b') has
            // three rows.
            if (c.rows() == 0) rows.push_back("");
        }
    }
    return {charRows(rows)};
}

}  // namespace

void registerTypeBuiltins()
{
    registerBuiltin("size", sizeOf);
    registerBuiltin("numel", [](Context &, Args &args, int) -> Results {
        return {Value::scalar(static_cast<double>(only(args, "numel").numel()))};
    });
    registerBuiltin("length", [](Context &, Args &args, int) -> Results {
        const Value &v = only(args, "length");
        uint64_t n = 0;
        // An array with a zero dimension has length 0; without this test a 0-by-5 array would give
        // 5.
        if (!v.isEmpty())
            for (int k = 0; k < v.dims().count; ++k) n = std::max<uint64_t>(n, v.dims().size[k]);
        return {Value::scalar(static_cast<double>(n))};
    });
    registerBuiltin("ndims", [](Context &, Args &args, int) -> Results {
        return {Value::scalar(only(args, "ndims").dims().count)};
    });
    registerBuiltin("class", [](Context &, Args &args, int) -> Results {
        return {Value::string(only(args, "class").className())};
    });
    registerBuiltin("isa", [](Context &, Args &args, int) -> Results {
        checkArgCount(args, 2, 2, "isa");
        return {Value::logical(isaClass(args[0], argText(args, 1, "isa")))};
    });
    question("isempty", [](const Value &v) { return v.isEmpty(); });
    question("isnumeric", [](const Value &v) { return v.isNumeric(); });
    question("ischar", [](const Value &v) { return v.isChar(); });
    question("isstruct", [](const Value &v) { return v.isStruct(); });
    question("iscell", [](const Value &v) { return v.isCell(); });
    question("islogical", [](const Value &v) { return v.isLogical(); });
    question("isreal", [](const Value &v) { return !v.isComplex() && !v.isCell() && !v.isStruct(); });
    question("issparse", [](const Value &v) { return v.isSparse(); });
    question("isfloat", [](const Value &v) { return isFloatClass(v.classId()); });
    question("isinteger", [](const Value &v) { return isIntegerClass(v.classId()); });
    question("isscalar", [](const Value &v) { return v.numel() == 1; });
    question("isvector", [](const Value &v) { return v.isVector() && v.numel() >= 1; });
    // Only the dimensions count here, so a 1-by-0 array is a row, although isvector requires at
    // least one element.
    question("isrow", [](const Value &v) { return v.dims().count == 2 && v.rows() == 1; });
    question("iscolumn", [](const Value &v) { return v.dims().count == 2 && v.cols() == 1; });
    question("ismatrix", [](const Value &v) { return v.dims().count == 2; });
    question("iscellstr", isTextCell);
    // A complex number is NaN or infinite if either part is, but finite only if both parts are.
    // One with an infinite and a NaN part therefore passes both isnan and isinf.
    elementTest("isnan", [](double re, double im) { return std::isnan(re) || std::isnan(im); });
    elementTest("isinf", [](double re, double im) { return std::isinf(re) || std::isinf(im); });
    elementTest("isfinite", [](double re, double im) { return std::isfinite(re) && std::isfinite(im); });
    // Each class name becomes a conversion function of one argument. The lambda captures cls and
    // name by value because it outlives the loop. Char is registered apart, since toChar also
    // takes cells and several arguments.
    for (ClassId cls : {ClassId::Double, ClassId::Single, ClassId::Int8, ClassId::UInt8, ClassId::Int16,
                        ClassId::UInt16, ClassId::Int32, ClassId::UInt32, ClassId::Int64, ClassId::UInt64,
                        ClassId::Logical}) {
        const char *name = className(cls);
        registerBuiltin(name, [cls, name](Context &, Args &args, int) -> Results {
            return {convertClass(only(args, name), cls)};
        });
    }
    registerBuiltin("char", toChar);
}

}  // namespace lang
