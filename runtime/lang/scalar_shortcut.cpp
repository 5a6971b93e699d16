// The scalar shortcut: arithmetic and comparisons whose operands are all
// real double scalars are worked out on plain numbers, with no Value made
// on the way.  The operators themselves are the table of scalar_ops.h.
#include "convert.h"
#include "interpreter.h"
#include "scalar_ops.h"

namespace lang {

// Most operands are a variable or a number: those are read here, with no
// call, and only the rest go through scalarOperand.
inline bool Interpreter::scalarLeaf(const Expr &e, double &out)
{
    if (e.kind == ExprKind::Ident) {
        const Value *v = variable(e);
        if (!v || !v->isRealScalar()) return false;
        out = v->realScalar();
        return true;
    }
    if (e.kind == ExprKind::Number && !e.imag) {
        out = e.number;
        return true;
    }
    return scalarOperand(e, out);
}

// False, with `out` undefined, where the value is not a real double scalar
// or takes more than the shortcut knows (a complex power, a call).
bool Interpreter::scalarOperand(const Expr &e, double &out)
{
    switch (e.kind) {
    case ExprKind::Number:
        out = e.number;
        return !e.imag;
    case ExprKind::Ident: {
        const Value *v = variable(e);
        if (!v || !v->isRealScalar()) return false;
        out = v->realScalar();
        return true;
    }
    case ExprKind::Unary:
        if (e.name == "()") return scalarOperand(*e.kids[0], out);
        if (e.op != Op::Neg || !scalarOperand(*e.kids[0], out)) return false;
        out = -out;
        return true;
    case ExprKind::Binary: return isArithmetic(e.op) && scalarArithmetic(e, out);
    default: return false;
    }
}

bool Interpreter::scalarArithmetic(const Expr &e, double &out)
{
    double x, y;
    if (!scalarLeaf(*e.kids[0], x) || !scalarLeaf(*e.kids[1], y) || powerIsComplex(e.op, x, y)) return false;
    out = realScalarOp(e.op, x, y);
    return true;
}

bool Interpreter::evalCondition(const Expr &e)
{
    double x, y;
    if (e.kind == ExprKind::Binary && isComparison(e.op) && scalarLeaf(*e.kids[0], x) && scalarLeaf(*e.kids[1], y))
        return realScalarOp(e.op, x, y) != 0.0;
    return isTrue(eval(e));
}

}  // namespace lang
