// Calling through handles: feval, cellfun, arrayfun, structfun, func2str,
// str2func.
#include <cctype>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "indexing.h"
#include "interpreter.h"
#include "names.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// A handle, or the name of a function as text.
Value functionOf(Interpreter &in, const Value &f, const char *fname)
{
    if (f.isFunctionHandle()) return f;
    // Text must be a single non-empty row, since a char matrix with several rows does not spell
    // one name.
    if (f.isChar() && f.rows() <= 1 && !f.isEmpty()) return in.handleTo(f.text());
    raise(std::string(fname) + ": the first argument must be a function handle or a function's name.");
}

Results feval(Context &ctx, Args &args, int nargout)
{
    if (args.empty()) raise("feval: not enough arguments.");
    Interpreter &in = ctx.interpreter();
    Value f = functionOf(in, args[0], "feval");
    // The arguments after the function are moved out, so args holds emptied values from here on
    // and must not be read again.
    Args rest(std::make_move_iterator(args.begin() + 1), std::make_move_iterator(args.end()));
    Results out;
    in.callHandle(f, rest, nargout, out);
    return out;
}

bool sameWord(const Value &v, const char *word)
{
    if (!v.isChar()) return false;
    std::string t = v.text();
    // Comparing lengths first rules out abbreviations such as "Uniform" and keeps word[k] within
    // the word in the loop below.
    if (t.size() != std::char_traits<char>::length(word)) return false;
    for (size_t k = 0; k < t.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(t[k])) != std::tolower(static_cast<unsigned char>(word[k])))
            return false;
    return true;
}

// errorHandler means something only while hasErrorHandler is true.
struct MapOptions {
    bool uniform = true;
    Value errorHandler;
    bool hasErrorHandler = false;
};

// The data arguments end where the first option name stands.
size_t takeOptions(Args &args, MapOptions &o, const char *fname)
{
    size_t end = args.size();
    // The search starts after the function and stops before the last argument, because an option
    // name needs a value behind it. For cellfun(f, c, 'UniformOutput', false) the match is at 2,
    // so the only data argument is args[1].
    for (size_t k = 1; k + 1 < args.size(); ++k) {
        if (!sameWord(args[k], "UniformOutput") && !sameWord(args[k], "ErrorHandler")) continue;
        end = k;
        break;
    }
    // From the first option on, arguments must come in name and value pairs, and a repeated option
    // overrides the earlier one. With no option found, end equals the size and the loop does not
    // run.
    for (size_t k = end; k < args.size(); k += 2) {
        if (k + 1 >= args.size()) raise(std::string(fname) + ": an option needs a value.");
        if (sameWord(args[k], "UniformOutput")) {
            o.uniform = isTrue(args[k + 1]);
        } else if (sameWord(args[k], "ErrorHandler")) {
            if (!args[k + 1].isFunctionHandle()) raise(std::string(fname) + ": 'ErrorHandler' needs a function handle.");
            o.errorHandler = args[k + 1];
            o.hasErrorHandler = true;
        } else {
            raise(std::string(fname) + ": unknown option; use 'UniformOutput' or 'ErrorHandler'.");
        }
    }
    return end;
}

// The results of one output, element by element: real double scalars are
// kept as numbers, anything else as values.
class Collected {
public:
    Collected(const Dims &dims, bool uniform) : dims_(dims), uniform_(uniform)
    {
        if (uniform) numbers_.reserve(dims.numel());
        else values_.reserve(dims.numel());
    }

    void add(Value v, uint64_t k, const char *fname)
    {
        if (!uniform_) {
            values_.push_back(std::move(v));
            return;
        }
        // In uniform mode at most one of numbers_ and values_ holds anything. Once a value has
        // gone to values_, later doubles must follow it there, or the order of the elements would
        // be lost.
        if (!values_.empty() || !v.isRealScalar()) return addOther(std::move(v), k, fname);
        numbers_.push_back(v.realScalar());
    }

    Value result()
    {
        if (!uniform_) {
            Value c = Value::cell(dims_);
            for (uint64_t k = 0; k < values_.size(); ++k) c.item(k) = std::move(values_[k]);
            return c;
        }
        // This branch also serves inputs without elements: nothing was added, and the result is an
        // empty double array of the input's size.
        if (values_.empty()) {
            Value r = Value::zeros(dims_);
            for (uint64_t k = 0; k < numbers_.size(); ++k) r.re()[k] = numbers_[k];
            return r;
        }
        ClassId cls = values_[0].classId();
        Value r = Value::zeros(dims_);
        for (uint64_t k = 0; k < values_.size(); ++k) r.re()[k] = values_[k].scalarValue();
        return cls == ClassId::Double ? r : convertClass(r, cls);
    }

private:
    Dims dims_;
    bool uniform_;
    std::vector<double> numbers_;
    std::vector<Value> values_;

    void addOther(Value v, uint64_t k, const char *fname)
    {
        // One output array can hold only single, real, full values of a numeric, logical or char
        // class; anything else is refused with the element's number.
        bool scalar = v.numel() == 1 && !v.isComplex() && !v.isSparse() &&
                      (v.isNumeric() || v.isLogical() || v.isChar());
        if (!scalar)
            raise(std::string(fname) + ": the function gave a " + v.dims().text() + " " + v.className() +
                  " value for element " + std::to_string(k + 1) +
                  "; results other than scalars need 'UniformOutput', false.");
        // Numbers gathered so far are carried over as double values, so the class check below sees
        // them. After 1 and 2, a logical true finds values_[0] to be double and raises; if true
        // comes first, it sets the class.
        if (values_.empty()) {
            for (double x : numbers_) values_.push_back(Value::scalar(x));
            numbers_.clear();
        }
        if (!values_.empty() && values_[0].classId() != v.classId())
            raise(std::string(fname) + ": the results are of different classes (" + values_[0].className() + " and " +
                  v.className() + "); use 'UniformOutput', false.");
        values_.push_back(std::move(v));
    }
};

using ElementOf = Value (*)(const Value &input, uint64_t k);

Value cellItem(const Value &input, uint64_t k) { return input.item(k); }

Value arrayElement(const Value &input, uint64_t k)
{
    // A real scalar is its own only element, and full real doubles are read straight from their
    // data; both spare the general indexing below.
    if (input.isRealScalar()) return input;
    if (input.isDouble() && !input.isComplex() && !input.isSparse()) return Value::scalar(input.re()[k]);
    // Indices in the language start at 1, so element k is asked for as k + 1.
    return indexGet(input, {Value::scalar(static_cast<double>(k + 1))});
}

// The error handler gets a struct of the error and the element's index,
// and the element's arguments.
void callErrorHandler(Interpreter &in, const MapOptions &o, const Error &e, uint64_t k, Args &args, int nargout,
                      Results &out)
{
    Value info = Value::structArray(Dims(1, 1), {"message", "identifier", "index"});
    info.field(0, 0) = Value::string(e.what());
    info.field(0, 1) = Value::string(e.identifier());
    info.field(0, 2) = Value::scalar(static_cast<double>(k + 1));
    // The error struct goes in front of the element's arguments and stays in args after the call,
    // so mapOver has to take it out again.
    args.insert(args.begin(), std::move(info));
    in.callHandle(o.errorHandler, args, nargout, out);
}

Results mapOver(Context &ctx, Args &args, int nargout, const char *fname, ElementOf elementOf, bool cells)
{
    if (args.size() < 2) raise(std::string(fname) + ": a function and at least one input are needed.");
    Interpreter &in = ctx.interpreter();
    Value f = functionOf(in, args[0], fname);
    MapOptions o;
    size_t end = takeOptions(args, o, fname);
    if (end < 2) raise(std::string(fname) + ": at least one input is needed.");
    const Dims dims = args[1].dims();
    for (size_t j = 1; j < end; ++j) {
        if (cells && !args[j].isCell()) raise(std::string(fname) + ": input " + std::to_string(j) + " is not a cell array.");
        // Sizes must agree exactly; a scalar input is not stretched to fit the others.
        if (!(args[j].dims() == dims))
            raise(errid::kDimensionMismatch, std::string(fname) + ": all inputs must have the same size (" +
                                                 dims.text() + " and " + args[j].dims().text() + ").");
    }
    // A call that asks for nothing still has one collector, because the function may return a
    // value anyway. With nargout 2 and three elements there are three calls and two collectors,
    // each ending with three results.
    size_t outputs = nargout < 1 ? 1 : static_cast<size_t>(nargout);
    std::vector<Collected> collected;
    for (size_t j = 0; j < outputs; ++j) collected.emplace_back(dims, o.uniform);
    uint64_t n = dims.numel();
    bool anyResult = nargout > 0;
    Args callArgs(end - 1);
    Results out;
    for (uint64_t k = 0; k < n; ++k) {
        // The arguments are fetched afresh for each element by position, which relies on callArgs
        // having end - 1 places at the start of every round.
        for (size_t j = 1; j < end; ++j) callArgs[j - 1] = elementOf(args[j], k);
        out.clear();
        try {
            in.callHandle(f, callArgs, nargout, out);
        } catch (const Error &e) {
            // Without a handler the same error goes on to the caller and the results gathered so
            // far are dropped. Exceptions of types other than Error are not caught here.
            if (!o.hasErrorHandler) throw;
            // The arguments are rebuilt from the inputs, so the handler gets the element's own
            // values whatever the failed call left in callArgs. Partial results are cleared for
            // the same reason.
            callArgs.resize(end - 1);
            for (size_t j = 1; j < end; ++j) callArgs[j - 1] = elementOf(args[j], k);
            out.clear();
            callErrorHandler(in, o, e, k, callArgs, nargout, out);
            // Taking out the error struct brings the list back to the length the next round
            // expects.
            callArgs.erase(callArgs.begin());
        }
        // When nothing was asked for, an empty answer is accepted. Otherwise too few results
        // raise, and extra ones are ignored.
        if (out.size() < (nargout > 0 ? outputs : 0))
            raise(std::string(fname) + ": the function gave " + std::to_string(out.size()) + " results for element " +
                  std::to_string(k + 1) + ", " + std::to_string(outputs) + " asked for.");
        if (nargout == 0 && out.empty()) continue;
        anyResult = true;
        for (size_t j = 0; j < outputs; ++j) collected[j].add(std::move(out[j]), k, fname);
    }
    Results r;
    // A function that returned nothing for any element gives no result at all, as with a plain
    // call. Inputs without elements still give an empty array, since nothing was called that could
    // tell.
    if (!anyResult && n > 0) return r;
    for (Collected &c : collected) r.push_back(c.result());
    return r;
}

// structfun(f, s) applies f to each field of a 1x1 struct: a column of the
// results, or with 'UniformOutput', false a struct of them under the
// field names.
Results structfun(Context &ctx, Args &args, int nargout)
{
    if (args.size() < 2) raise("structfun: a function and a struct are needed.");
    if (!args[1].isStruct() || args[1].numel() != 1) raise("structfun: the second argument must be a 1x1 struct.");
    MapOptions o;
    Args options = args;
    // The options are read here only to make sure that exactly one data argument stands before
    // them; mapOver reads them again from args.
    if (takeOptions(options, o, "structfun") != 2) raise("structfun: only one struct can be given.");
    std::vector<std::string> names = args[1].fieldNames();
    Value items = Value::cell(Dims(names.size(), 1));
    for (size_t f = 0; f < names.size(); ++f) items.item(f) = args[1].field(0, static_cast<int>(f));
    // The struct is replaced by a column cell of its field values, so mapOver can treat it as
    // cellfun's input. Its shape, one row per field, is what makes the results a column.
    args[1] = std::move(items);
    Results r = mapOver(ctx, args, nargout, "structfun", cellItem, true);
    if (o.uniform) return r;
    // Each output is a column cell in field order, so position f matches names[f] and can be put
    // back under that name.
    for (Value &cell : r) {
        Value s = Value::structArray(Dims(1, 1), names);
        for (size_t f = 0; f < names.size(); ++f) s.field(0, static_cast<int>(f)) = std::move(cell.item(f));
        cell = std::move(s);
    }
    return r;
}

Results func2str(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "func2str");
    if (!args[0].isFunctionHandle()) raise("func2str: the argument must be a function handle.");
    const FunctionHandle &h = args[0].handle();
    return {Value::string(h.anon ? h.text() : h.name)};
}

Results str2func(Context &ctx, Args &args, int)
{
    checkArgCount(args, 1, 1, "str2func");
    Interpreter &in = ctx.interpreter();
    std::string text = argText(args, 0, "str2func");
    // Text starting with '@' is evaluated as an expression, such as '@(x) x + 1', and the value is
    // checked because an expression can yield something other than a handle. Other text must be a
    // plain name, so 'x + 1' is refused before handleTo is reached.
    if (!text.empty() && text[0] == '@') {
        Value h = in.evalExpressionText(text);
        if (!h.isFunctionHandle()) raise("str2func: '" + text + "' does not make a function handle.");
        return {h};
    }
    if (!isValidName(text)) raise("str2func: '" + text + "' is not a function name.");
    return {in.handleTo(text)};
}

}  // namespace

void registerFunctionBuiltins()
{
    registerBuiltin("feval", feval);
    // cellfun and arrayfun differ only in how an element is fetched and in whether each input has
    // to be a cell array.
    registerBuiltin("cellfun", [](Context &ctx, Args &a, int n) { return mapOver(ctx, a, n, "cellfun", cellItem, true); });
    registerBuiltin("arrayfun",
                    [](Context &ctx, Args &a, int n) { return mapOver(ctx, a, n, "arrayfun", arrayElement, false); });
    registerBuiltin("structfun", structfun);
    registerBuiltin("func2str", func2str);
    registerBuiltin("str2func", str2func);
}

}  // namespace lang
