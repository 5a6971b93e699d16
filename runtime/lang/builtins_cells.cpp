// Moving values between cells, structs and plain arrays: num2cell,
// mat2cell, cell2mat, cellstr, deal, struct2cell, cell2struct, getfield,
// setfield.
#include <algorithm>
#include <cmath>

#include "builtin_families.h"
#include "builtins.h"
#include "concat.h"
#include "indexing.h"
#include "names.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// The dimensions an argument names, 1-based in the language, 0-based here.
std::vector<int> dimsArgument(const Value &v, const char *fname)
{
    std::vector<int> out;
    // Refusing an empty list means that a list which was given always names at least one
    // dimension.
    if (!(v.isNumeric() || v.isLogical()) || v.isEmpty()) raise(std::string(fname) + ": the dimensions must be positive integers.");
    for (uint64_t k = 0; k < v.numel(); ++k) {
        double d = v.elementAsDouble(k);
        // NaN is caught by the comparison with its own floor, and the upper bound keeps the result
        // usable as an index into Dims::size.
        if (d < 1 || d != std::floor(d) || d > Dims::kMax)
            raise(std::string(fname) + ": the dimensions must be positive integers up to " + std::to_string(Dims::kMax) + ".");
        out.push_back(static_cast<int>(d) - 1);
    }
    return out;
}

// num2cell(A) puts each element in a cell of its own; num2cell(A, dims)
// keeps whole slices along those dimensions together.
Results num2cell(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "num2cell");
    const Value &a = args[0];
    std::vector<int> kept = args.size() == 2 ? dimsArgument(args[1], "num2cell") : std::vector<int>{};
    // Starts from the array's own shape and shrinks each kept dimension to 1. A 2 by 3 matrix with
    // dims 1 gives a 1 by 3 cell of 2 by 1 columns.
    Dims out = a.dims();
    if (out.count < Dims::kMax)
        for (int d : kept) out.count = static_cast<uint8_t>(std::max<int>(out.count, d + 1));
    for (int d : kept) out.size[d] = std::min<uint64_t>(out.size[d], 1);
    // An empty array still gets one slice along a kept dimension: zeros(0, 3) with dims 1 gives a
    // 1 by 3 cell of empty columns.
    if (!kept.empty() && a.isEmpty())
        for (int d : kept) out.size[d] = 1;
    out.trim();
    Value c = Value::cell(out);
    std::vector<Value> subs(out.count);
    for (uint64_t k = 0; k < c.numel(); ++k) {
        // Splits the linear position into one subscript per dimension, the first running fastest.
        // In a 2 by 3 cell, k = 3 gives 3 % 2 = 1 with rest 1, then 1 % 3 = 1, so the element at
        // (2, 2).
        uint64_t rest = k;
        for (int d = 0; d < out.count; ++d) {
            uint64_t at = rest % out.size[d];
            rest /= out.size[d];
            bool whole = std::find(kept.begin(), kept.end(), d) != kept.end();
            subs[d] = whole ? colonSubscript() : Value::scalar(static_cast<double>(at + 1));
        }
        c.item(k) = indexGet(a, subs);
    }
    return {c};
}

// mat2cell(A, r, c, ...): A cut into blocks, r(i) rows by c(j) columns;
// a dimension given no sizes stays whole.
Results mat2cell(Context &, Args &args, int)
{
    if (args.size() < 2) raise("mat2cell: give an array and the sizes of its blocks.");
    const Value &a = args[0];
    size_t given = args.size() - 1;
    if (given > Dims::kMax) raise("mat2cell: at most " + std::to_string(Dims::kMax) + " dimensions can be cut.");
    std::vector<std::vector<uint64_t>> sizes(given);
    Dims out(1, 1);
    // A cell has at least two dimensions, so a single list of sizes makes a column of blocks.
    out.count = static_cast<uint8_t>(std::max<size_t>(given, 2));
    for (size_t d = 0; d < given; ++d) {
        std::vector<double> v = argDoubles(args, d + 1, "mat2cell");
        double total = 0;
        for (double x : v) {
            // Negative sizes, fractions and NaN are refused before the cast to an unsigned count.
            if (x < 0 || x != std::floor(x)) raise("mat2cell: the block sizes must be non-negative integers.");
            total += x;
            sizes[d].push_back(static_cast<uint64_t>(x));
        }
        // The blocks have to cover the dimension exactly, which keeps every position built below
        // within the array.
        if (total != static_cast<double>(a.dims()[static_cast<int>(d)]))
            raise("mat2cell: the sizes along dimension " + std::to_string(d + 1) + " add up to " + std::to_string(static_cast<uint64_t>(total)) +
                  ", not to the array's " + std::to_string(a.dims()[static_cast<int>(d)]) + ".");
        out.size[d] = sizes[d].size();
    }
    Value c = Value::cell(out);
    // Dimensions without sizes keep the colon set here. A 5 by 4 array cut with only [2 3] gives
    // blocks of 2 by 4 and 3 by 4.
    std::vector<Value> subs(std::max<size_t>(given, a.dims().count), colonSubscript());
    for (uint64_t k = 0; k < c.numel(); ++k) {
        uint64_t rest = k;
        for (size_t d = 0; d < given; ++d) {
            uint64_t block = rest % out.size[d], start = 0;
            rest /= out.size[d];
            // The block begins after all earlier ones. With sizes [2 3], block 1 starts at 2 and
            // covers positions 3, 4 and 5, counted from 1.
            for (uint64_t b = 0; b < block; ++b) start += sizes[d][b];
            std::vector<double> at(sizes[d][block]);
            for (uint64_t j = 0; j < at.size(); ++j) at[j] = static_cast<double>(start + j + 1);
            // A block of size 0 still gets its cell, holding what an empty subscript picks.
            subs[d] = at.empty() ? Value::matrix(1, 0) : Value::row(at);
        }
        c.item(k) = indexGet(a, subs);
    }
    return {c};
}

// cellstr(A): a column cell of the rows of a char matrix, each without its
// trailing blanks; a cell of texts stays as it is.
Results cellstr(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "cellstr");
    const Value &a = args[0];
    // An empty cell also counts as a cell of texts and is returned unchanged.
    if (isTextCell(a)) return {a};
    if (!a.isChar() || a.dims().count > 2) raise(std::string("cellstr: the argument must be a char matrix or a cell of texts, not ") + a.className() + ".");
    // Text without rows still gives one cell, which is filled with empty text after the loop.
    uint64_t rows = std::max<uint64_t>(a.rows(), 1);
    Value c = Value::cell(Dims(rows, 1));
    for (uint64_t i = 0; i < a.rows(); ++i) {
        std::string row;
        // Chars are stored down the columns, so neighbours in a row lie a.rows() apart. In a 2-row
        // matrix, row 0 is made of chars 0, 2, 4 and so on.
        for (uint64_t j = 0; j < a.cols(); ++j) row += a.as<char>()[i + j * a.rows()];
        while (!row.empty() && (row.back() == ' ' || row.back() == '\t' || row.back() == '\0')) row.pop_back();
        c.item(i) = Value::string(row);
    }
    if (a.rows() == 0) c.item(0) = Value::string("");
    return {c};
}

// Each row of cells joined side by side, then the rows on top of each
// other, as [C{1,1} C{1,2}; C{2,1} C{2,2}] would.
Results cell2mat(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "cell2mat");
    const Value &c = args[0];
    if (!c.isCell()) raise(std::string("cell2mat: the argument must be a cell, not ") + c.className() + ".");
    if (c.dims().count > 2) raise("cell2mat: the cell must have two dimensions.");
    if (c.isEmpty()) return {Value()};
    for (uint64_t k = 0; k < c.numel(); ++k) {
        const Value &item = c.item(k);
        // Nested cells and function handles are refused here, under this function's name, before
        // any joining starts.
        if (item.isCell() || item.isFunctionHandle())
            raise(std::string("cell2mat: the items must be arrays, not ") + item.className() + "s.");
        // Comparing with the first item is enough to cover all pairs. Numeric classes may be mixed
        // with each other, but not with text or logical values.
        if (item.classId() != c.item(0).classId() && !(item.isNumeric() && c.item(0).isNumeric()))
            raise("cell2mat: the items must all be of one kind.");
    }
    // buildMatrix takes a list of rows, while the cell is stored by columns, so the items are
    // regrouped.
    std::vector<std::vector<Value>> rows(c.rows());
    for (uint64_t i = 0; i < c.rows(); ++i)
        for (uint64_t j = 0; j < c.cols(); ++j) rows[i].push_back(c.item(i + j * c.rows()));
    try {
        return {buildMatrix(rows)};
    } catch (const Error &e) {
        // Puts the function's name before the message but keeps the identifier, so code that tests
        // the identifier still works.
        throw Error(e.identifier(), std::string("cell2mat: ") + e.what());
    }
}

// [a, b] = deal(x, y) copies each input to its output; deal(x) copies one
// input to all of them.
Results deal(Context &, Args &args, int nargout)
{
    if (args.empty()) raise("deal: not enough arguments.");
    // A bare statement asks for 0 outputs but receives one, so deal(x) alone works and deal(x, y)
    // alone fails.
    size_t wanted = static_cast<size_t>(std::max(nargout, 1));
    if (args.size() == 1) return Results(wanted, args[0]);
    if (args.size() != wanted)
        raise("deal: " + std::to_string(args.size()) + " inputs need as many outputs, not " + std::to_string(wanted) + ".");
    return args;
}

// struct2cell(s): the field values, one row per field; a struct array
// adds its own dimensions after that one.
Results struct2cell(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "struct2cell");
    const Value &s = args[0];
    if (!s.isStruct()) raise(std::string("struct2cell: the argument must be a struct, not ") + s.className() + ".");
    // The fields take up one more dimension, so an array already at the limit cannot be converted.
    if (s.dims().count >= Dims::kMax) raise("struct2cell: the struct array has too many dimensions.");
    size_t fields = s.fieldNames().size();
    Dims out;
    out.count = static_cast<uint8_t>(s.dims().count + 1);
    out.size[0] = fields;
    // The array's own sizes move up one place behind the fields: a 1 by 3 struct array with 2
    // fields gives a 2 by 1 by 3 cell.
    for (int d = 0; d < s.dims().count; ++d) out.size[d + 1] = s.dims().size[d];
    // A single struct gives a plain column, whatever its dimensions.
    if (s.numel() == 1) out = Dims(fields, 1);
    out.trim();
    Value c = Value::cell(out);
    // The fields of one record lie next to each other, so with 2 fields, field 1 of record 2 goes
    // to item 1 + 2 * 2 = 5.
    for (uint64_t r = 0; r < s.numel(); ++r)
        for (size_t f = 0; f < fields; ++f) c.item(f + r * fields) = s.field(r, static_cast<int>(f));
    return {c};
}

// Accepts a char matrix with one name per row, or a cell of texts, and checks that the names are
// valid and distinct before any struct is built.
std::vector<std::string> fieldNamesArgument(const Value &v)
{
    std::vector<std::string> names;
    if (v.isChar()) {
        for (uint64_t i = 0; i < v.rows(); ++i) {
            std::string row;
            for (uint64_t j = 0; j < v.cols(); ++j) row += v.as<char>()[i + j * v.rows()];
            // Rows of a char matrix are padded to equal length, so the blanks go. For an all-blank
            // row find_last_not_of returns npos, and npos + 1 wraps to 0, which erases the whole
            // row.
            row.erase(row.find_last_not_of(' ') + 1);
            names.push_back(row);
        }
    } else if (isTextCell(v)) {
        for (uint64_t k = 0; k < v.numel(); ++k) names.push_back(v.item(k).text());
    } else {
        raise("cell2struct: the field names must be text or a cell of texts.");
    }
    for (size_t k = 0; k < names.size(); ++k) {
        if (!isValidName(names[k])) raise("cell2struct: '" + names[k] + "' is not a valid field name.");
        // Only earlier names are searched, so a name does not match itself and the error comes at
        // its second use.
        if (std::find(names.begin(), names.begin() + k, names[k]) != names.begin() + k)
            raise("cell2struct: the field '" + names[k] + "' is given twice.");
    }
    return names;
}

// cell2struct(c, fields, dim): the cells along dim become the fields; the
// other dimension counts the records, as a column.
Results cell2struct(Context &, Args &args, int)
{
    checkArgCount(args, 2, 3, "cell2struct");
    const Value &c = args[0];
    if (!c.isCell()) raise(std::string("cell2struct: the first argument must be a cell, not ") + c.className() + ".");
    if (c.dims().count > 2) raise("cell2struct: the cell must have two dimensions.");
    std::vector<std::string> names = fieldNamesArgument(args[1]);
    double dim = args.size() == 3 ? argScalar(args, 2, "cell2struct") : 1;
    if (dim != 1 && dim != 2) raise("cell2struct: the dimension must be 1 or 2.");
    bool alongRows = dim == 1;
    uint64_t along = alongRows ? c.rows() : c.cols(), records = alongRows ? c.cols() : c.rows();
    // One name per cell along the chosen dimension; this also keeps f within the struct's fields
    // in the copy below.
    if (names.size() != along)
        raise("cell2struct: " + std::to_string(names.size()) + " field names for " + std::to_string(along) +
              " cells along dimension " + (alongRows ? "1" : "2") + ".");
    Value s = Value::structArray(Dims(records, 1), names);
    // The cell is read by columns in both cases. For a 2 by 3 cell with dim 2 there are 2 records
    // of 3 fields, and field 2 of record 1 is item 1 + 2 * 2 = 5.
    for (uint64_t r = 0; r < records; ++r)
        for (uint64_t f = 0; f < along; ++f)
            s.field(r, static_cast<int>(f)) = c.item(alongRows ? f + r * c.rows() : r + f * c.rows());
    return {s};
}

// The steps of a getfield or setfield path: a field name, or a cell of
// subscripts as in s(i, j) (':' allowed).
struct PathStep {
    // Tells which of the other two members counts: name when true, subs when false.
    bool isField;
    std::string name;
    std::vector<Value> subs;
};

// Reads the arguments from first up to but not including end, which lets setfield leave out the
// value that comes last.
std::vector<PathStep> pathSteps(const Args &args, size_t first, size_t end, const char *fname)
{
    std::vector<PathStep> steps;
    for (size_t k = first; k < end; ++k) {
        const Value &a = args[k];
        if (a.isChar()) {
            steps.push_back({true, a.text(), {}});
        } else if (a.isCell()) {
            PathStep step{false, "", {}};
            for (uint64_t j = 0; j < a.numel(); ++j) step.subs.push_back(a.item(j));
            steps.push_back(std::move(step));
        } else {
            raise(std::string(fname) + ": argument " + std::to_string(k + 1) +
                  " must be a field name or a cell of subscripts.");
        }
    }
    if (steps.empty()) raise(std::string(fname) + ": give a field name or subscripts after the struct.");
    return steps;
}

// The name is checked before emptiness, so an empty struct array without the field reports the
// missing field.
Value fieldOf(const Value &v, const std::string &name, const char *fname)
{
    if (!v.isStruct()) raise(std::string(fname) + ": a " + v.className() + " value has no field '" + name + "'.");
    int f = v.fieldIndex(name);
    if (f < 0) raise(std::string(fname) + ": there is no field '" + name + "'.");
    if (v.isEmpty()) raise(std::string(fname) + ": the struct array is empty.");
    return v.field(0, f);
}

// getfield(s, 'a', 'b') is s.a.b; getfield(s, {2}, 'a', {3}) is
// s(2).a(3).  Of a struct array the first record is taken.
Results getfield(Context &, Args &args, int)
{
    if (args.size() < 2) raise("getfield: not enough arguments.");
    Value v = args[0];
    // Each step replaces v with the part it picks, so the next step works on that part.
    for (const PathStep &step : pathSteps(args, 1, args.size(), "getfield"))
        v = step.isField ? fieldOf(v, step.name, "getfield") : indexGet(v, step.subs);
    return {v};
}

// Sets value at the end of the path and returns the changed v. Each call takes out the part its
// step names, lets the next call change it and puts it back. For setfield(s, 'a', {2}, x), step 0
// takes field a, step 1 handles element 2 of it, and the call past the last step returns x.
Value withPath(Value v, const std::vector<PathStep> &steps, size_t at, const Value &value)
{
    if (at == steps.size()) return value;
    const PathStep &step = steps[at];
    if (!step.isField) {
        Value inner;
        Dims grown;
        // Finds which element the subscripts pick and, in grown, what size v needs to hold it.
        // More than one element, or none, would leave no single place for the value.
        if (linearPositions(v, step.subs, true, grown).size() != 1)
            raise("setfield: the subscripts must pick out one element.");
        // An unchanged size means the element exists and can be read. Otherwise inner stays a
        // default Value: with 3 elements and subscript 5 there is nothing to read yet, and
        // indexSet makes the room.
        if (grown == v.dims()) inner = indexGet(v, step.subs);
        indexSet(v, step.subs, withPath(inner, steps, at + 1, value));
        return v;
    }
    if (!isValidName(step.name)) raise("setfield: '" + step.name + "' is not a valid field name.");
    // Turns an empty value that is not a struct, such as a field just added, into a struct without
    // fields. This is how missing levels of a path get made.
    if (v.isEmpty() && !v.isStruct()) v = Value::structArray(Dims(1, 1), {});
    if (!v.isStruct()) raise(std::string("setfield: a ") + v.className() + " value has no fields.");
    // With several records it would be unclear which one to change; a subscript step before the
    // field settles that.
    if (v.numel() != 1) raise("setfield: the struct must be a single one where a field is set.");
    int f = v.fieldIndex(step.name);
    if (f < 0) f = v.addField(step.name);
    Value inner = v.field(0, f);
    // v lets go of the field's value before the deeper steps change it, so the two do not share it
    // meanwhile.
    v.field(0, f) = Value();
    v.field(0, f) = withPath(std::move(inner), steps, at + 1, value);
    return v;
}

// setfield(s, 'a', 'b', v) is s.a.b = v and setfield(s, 'a', {2}, v) is
// s.a(2) = v; missing fields are made.
Results setfield(Context &, Args &args, int)
{
    if (args.size() < 3) raise("setfield: not enough arguments.");
    // The last argument is the value to store, so the path ends one before it.
    std::vector<PathStep> steps = pathSteps(args, 1, args.size() - 1, "setfield");
    return {withPath(args[0], steps, 0, args.back())};
}

}  // namespace

void registerCellBuiltins()
{
    registerBuiltin("num2cell", num2cell);
    registerBuiltin("mat2cell", mat2cell);
    registerBuiltin("cell2mat", cell2mat);
    registerBuiltin("cellstr", cellstr);
    registerBuiltin("deal", deal);
    registerBuiltin("struct2cell", struct2cell);
    registerBuiltin("cell2struct", cell2struct);
    registerBuiltin("getfield", getfield);
    registerBuiltin("setfield", setfield);
}

}  // namespace lang
