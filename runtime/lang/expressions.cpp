// Expressions: evaluation to one value or to a list of values (the
// results of a call, the items of a cell or struct array).
#include <cmath>

#include "concat.h"
#include "convert.h"
#include "error.h"
#include "indexing.h"
#include "interpreter.h"
#include "ops.h"
#include "scalar_ops.h"

namespace lang {

// Gives exactly one value. Names that are not variables, indexing, calls and field access leave
// the switch and go through evalMulti, which sends the kinds it does not handle back here. A kind
// that neither function handles would recurse without end, so a new one needs a case in one of
// them.
Value Interpreter::eval(const Expr &e)
{
    switch (e.kind) {
    case ExprKind::Number:
        if (e.imag) return Value::complexScalar(0.0, e.number);
        return Value::scalar(e.number);
    case ExprKind::String: return Value::string(e.name);
    case ExprKind::Ident:
        // A variable hides a function of the same name; only when there is none does the name go
        // on to be called.
        if (const Value *v = variable(e)) return *v;
        break;
    case ExprKind::Binary: {
        double x, y;
        if (isArithmetic(e.op) && scalarArithmetic(e, x)) return Value::scalar(x);
        // If only the first operand passes, the general path below evaluates both from the start,
        // so scalarOperand must leave no effects behind.
        if (isComparison(e.op) && scalarOperand(*e.kids[0], x) && scalarOperand(*e.kids[1], y))
            return Value::logical(realScalarOp(e.op, x, y) != 0.0);
        if (e.op == Op::AndAnd || e.op == Op::OrOr) {
            Value a = eval(*e.kids[0]);
            if (!a.isScalar() && !a.isEmpty())
                raise(std::string("Operands of '") + opSymbol(e.op) + "' must be convertible to logical scalars.");
            // An empty operand counts as false: `[] || 1` is true, and `[] && x` is false without
            // x being evaluated.
            bool left = !a.isEmpty() && isTrue(a);
            if (e.op == Op::AndAnd && !left) return Value::logical(false);
            if (e.op == Op::OrOr && left) return Value::logical(true);
            Value b = eval(*e.kids[1]);
            if (!b.isScalar() && !b.isEmpty())
                raise(std::string("Operands of '") + opSymbol(e.op) + "' must be convertible to logical scalars.");
            return Value::logical(!b.isEmpty() && isTrue(b));
        }
        Value a = eval(*e.kids[0]);
        Value b = eval(*e.kids[1]);
        return binaryOp(e.op, std::move(a), std::move(b));
    }
    case ExprKind::Unary:
        // Parentheses cut a list to its first value, because eval returns only one: `[(c{:})]`
        // holds one item where `[c{:}]` holds them all.
        if (e.name == "()") return eval(*e.kids[0]);
        return unaryOp(e.op, eval(*e.kids[0]));
    case ExprKind::Range: return evalRange(e);
    case ExprKind::Matrix: return evalMatrix(e, false);
    case ExprKind::CellLit: return evalMatrix(e, true);
    case ExprKind::Colon: return colonSubscript();
    case ExprKind::End: return evalEnd();
    case ExprKind::FuncHandle:
    case ExprKind::AnonFunc: return makeHandle(e);
    default: break;
    }
    // The spare buffer is moved out, not borrowed, so a nested eval finds the member empty and
    // works in its own vector. If an error is thrown the buffer is simply lost, and the next call
    // grows a new one.
    std::vector<Value> out = std::move(spareResults_);
    out.clear();
    evalMulti(e, 1, out);
    if (out.empty()) {
        if (e.kind == ExprKind::Brace || e.kind == ExprKind::Field)
            raise("The expression gives no value (an empty list).");
        raise("The expression gives no value: '" + (e.kind == ExprKind::Ident ? e.name : e.kids[0]->name) +
              "' returns nothing.");
    }
    // Further values are discarded: `c{:}` over three cells gives the first.
    Value first = std::move(out[0]);
    out.clear();
    spareResults_ = std::move(out);
    return first;
}

// Reads the innermost index being evaluated. For a 2x3x4 array, `end` is 24 as the only subscript
// and 2 as the first of two; as the second of two it is 3*4 = 12, since the last subscript covers
// all remaining dimensions.
Value Interpreter::evalEnd() const
{
    if (ends_.empty()) raise("'end' is only valid inside an index.");
    const EndContext &c = ends_.back();
    const Dims &d = c.value.dims();
    if (c.count == 1) return Value::scalar(static_cast<double>(c.value.numel()));
    if (c.position + 1 < c.count) return Value::scalar(static_cast<double>(d[static_cast<int>(c.position)]));
    uint64_t rest = 1;
    for (int k = static_cast<int>(c.position); k < d.count; ++k) rest *= d.size[k];
    return Value::scalar(static_cast<double>(rest));
}

Value Interpreter::evalRange(const Expr &e)
{
    Value a = eval(*e.kids[0]);
    Value step = e.kids.size() == 3 ? eval(*e.kids[1]) : Value::scalar(1.0);
    Value b = eval(*e.kids.back());
    for (const Value *v : {&a, &step, &b}) {
        // Operands are checked in the order start, step, end, so an empty start gives an empty
        // range before the others are looked at.
        if (v->isEmpty()) return Value::matrix(1, 0);
        if (!(v->isNumeric() || v->isLogical() || v->isChar()) || v->isComplex())
            raise("Range ends and steps must be real numbers.");
    }
    double lo = a.scalarValue(), st = step.scalarValue(), hi = b.scalarValue();
    if (std::isnan(lo) || std::isnan(st) || std::isnan(hi) || st == 0 || (st > 0 && lo > hi) || (st < 0 && lo < hi))
        return Value::matrix(1, 0);
    // The small slack makes up for rounding: in 0:0.1:0.3 the quotient comes out just under 3, and
    // a plain floor would lose the last element. With it the count is 4.
    double n = std::floor((hi - lo) / st + 1e-10) + 1;
    // This must come before the cast: 1:Inf makes n infinite, which no integer can hold.
    if (n > 2e9) raise("The range " + std::to_string(lo) + ":" + std::to_string(hi) + " is too long.");
    uint64_t count = static_cast<uint64_t>(n);
    // The start's integer class wins over the end's, and the step's class has no say. Two char
    // ends give char, so 'a':'e' is text.
    ClassId cls = isIntegerClass(a.classId()) ? a.classId() : isIntegerClass(b.classId()) ? b.classId()
                                                                                          : ClassId::Double;
    if (a.isChar() && b.isChar()) cls = ClassId::Char;
    Value r = Value::uninitialized(Dims(1, count), ClassId::Double);
    double *p = r.re();
    // Multiplying from the start each time keeps rounding errors from adding up along the range.
    for (uint64_t k = 0; k < count; ++k) p[k] = lo + static_cast<double>(k) * st;
    if (cls != ClassId::Double) return convertClass(r, cls);
    return r;
}

Value Interpreter::evalMatrix(const Expr &e, bool cellLiteral)
{
    std::vector<std::vector<Value>> rows;
    rows.reserve(e.rows.size());
    for (const auto &row : e.rows) {
        std::vector<Value> items;
        for (const ExprPtr &item : row) {
            std::vector<Value> vals;
            // Only these kinds can contribute no value or several; any other item goes through
            // eval and gives one.
            if (item->kind == ExprKind::Brace || item->kind == ExprKind::Field) evalMulti(*item, 1, vals);
            else vals.push_back(eval(*item));
            // In braces every element becomes one cell, a cell included.
            for (Value &v : vals) {
                if (!cellLiteral) {
                    items.push_back(std::move(v));
                    continue;
                }
                // Wrapping each value in a 1x1 cell lets buildMatrix join cell literals by the
                // same route as ordinary matrices.
                Value c = Value::cell(Dims(1, 1));
                c.item(0) = std::move(v);
                items.push_back(std::move(c));
            }
        }
        rows.push_back(std::move(items));
    }
    if (rows.empty()) return cellLiteral ? Value::cell(Dims(0, 0)) : Value();
    return buildMatrix(rows);
}

// Evaluates the subscripts or arguments in kids[1] onwards; kids[0] is the thing indexed or
// called. With a null endTarget no context is pushed, so in `x(f(end))`, where f is a function,
// `end` still refers to x. Position and count go by the arguments as written, not by the values a
// list spreads into.
void Interpreter::evalArgs(const Expr &call, const Value *endTarget, std::vector<Value> &out)
{
    size_t n = call.kids.size() - 1;
    out.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        const Expr &arg = *call.kids[k + 1];
        if (endTarget) ends_.push_back({*endTarget, k, n});
        try {
            if (arg.kind == ExprKind::Brace || arg.kind == ExprKind::Field) {
                std::vector<Value> vals;
                evalMulti(arg, 1, vals);
                for (Value &v : vals) out.push_back(std::move(v));
            } else {
                out.push_back(eval(arg));
            }
        } catch (...) {
            // ends_ outlives this call, so an entry left behind by an error would give a later
            // `end` the wrong array.
            if (endTarget) ends_.pop_back();
            throw;
        }
        if (endTarget) ends_.pop_back();
    }
}

// Whether `a(...)` indexes or calls is decided here at run time: a variable holding a function
// handle is called, any other variable is indexed, and a name that is no variable is called as a
// function.
void Interpreter::evalParen(const Expr &e, int nargout, std::vector<Value> &out)
{
    const Expr &base = *e.kids[0];
    if (base.kind == ExprKind::Ident) {
        if (const Value *v = variable(base)) {
            if (v->isFunctionHandle()) {
                // The copy keeps the handle usable whatever evaluating the arguments does to the
                // variable that v points at.
                Value handle = *v;
                std::vector<Value> args;
                evalArgs(e, nullptr, args);
                callHandle(handle, args, nargout, out);
                return;
            }
            // Fast path: v(k) with a real scalar k.
            if (e.kids.size() == 2 && e.kids[1]->kind != ExprKind::End && e.kids[1]->kind != ExprKind::Colon &&
                e.kids[1]->kind != ExprKind::Brace && e.kids[1]->kind != ExprKind::Field) {
                Value target = *v;
                // A bare `end` is kept off this path, but one inside a larger subscript, as in
                // `v(end-1)`, still needs its context. Position 0 of 1 makes it the element count.
                ends_.push_back({target, 0, 1});
                Value k;
                try {
                    k = eval(*e.kids[1]);
                } catch (...) {
                    ends_.pop_back();
                    throw;
                }
                ends_.pop_back();
                out.push_back(indexGet(target, {k}));
                return;
            }
            Value target = *v;
            std::vector<Value> args;
            evalArgs(e, &target, args);
            out.push_back(indexGet(target, args));
            return;
        }
        // As with spareResults_ in eval, taking the buffer away leaves nested calls such as
        // `f(g(x))` to use their own.
        std::vector<Value> args = std::move(spareArgs_);
        args.clear();
        evalArgs(e, nullptr, args);
        callNamed(base, args, nargout, out);
        args.clear();
        spareArgs_ = std::move(args);
        return;
    }
    Value target = eval(base);
    std::vector<Value> args;
    if (target.isFunctionHandle()) {
        evalArgs(e, nullptr, args);
        callHandle(target, args, nargout, out);
        return;
    }
    evalArgs(e, &target, args);
    out.push_back(indexGet(target, args));
}

// Collects the field from each element of each base in order, so `s.name` on a 1x3 struct array
// gives three values and on an empty one none.
void Interpreter::evalFields(const Expr &e, std::vector<Value> &out)
{
    std::vector<Value> bases;
    evalMulti(*e.kids[0], 1, bases);
    std::string name = e.name;
    if (e.kind == ExprKind::DynField) {
        Value n = eval(*e.kids[1]);
        if (!n.isChar()) raise("A dynamic field name must be text.");
        name = n.text();
    }
    for (const Value &b : bases) {
        if (!b.isStruct())
            raise(std::string("Dot indexing is not supported for ") + b.className() + " values (field '" + name + "').");
        int f = b.fieldIndex(name);
        if (f < 0) raise("Reference to a non-existent field '" + name + "'.");
        for (uint64_t k = 0; k < b.numel(); ++k) out.push_back(b.field(k, f));
    }
}

// Appends to `out` without clearing it. nargout matters only to calls; brace and field access
// append as many values as they select, which may be none.
void Interpreter::evalMulti(const Expr &e, int nargout, std::vector<Value> &out)
{
    switch (e.kind) {
    case ExprKind::Ident: {
        if (const Value *v = variable(e)) {
            out.push_back(*v);
            return;
        }
        std::vector<Value> none;
        callNamed(e, none, nargout, out);
        return;
    }
    case ExprKind::Paren: evalParen(e, nargout, out); return;
    case ExprKind::Brace: {
        Value target = eval(*e.kids[0]);
        if (!target.isCell())
            raise(std::string("Brace indexing is not supported for ") + target.className() + " values.");
        std::vector<Value> args;
        evalArgs(e, &target, args);
        // Indexing the cell as parentheses would gives a smaller cell array, whose contents are
        // then unpacked one by one.
        Value part = indexGet(target, args);
        for (uint64_t k = 0; k < part.numel(); ++k) out.push_back(part.item(k));
        return;
    }
    case ExprKind::Field:
    case ExprKind::DynField: evalFields(e, out); return;
    default: out.push_back(eval(e)); return;
    }
}

}  // namespace lang
