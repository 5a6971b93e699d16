// The operators on two real double scalars: the one table behind the
// operators of ops.cpp and the evaluator's scalar shortcut, inline so
// that the shortcut pays no call for it.
#ifndef TARVEK_LANG_SCALAR_OPS_H
#define TARVEK_LANG_SCALAR_OPS_H

#include <cmath>

#include "ast.h"

namespace lang {

// Comparisons and the elementwise logical operators give 1 or 0; the
// operators that take no two numbers give 0.
inline double realScalarOp(Op op, double x, double y)
{
    switch (op) {
    case Op::Add: return x + y;
    case Op::Sub: return x - y;
    case Op::Mul:
    case Op::ElMul: return x * y;
    case Op::Div:
    case Op::ElDiv: return x / y;
    case Op::LeftDiv:
    case Op::ElLeftDiv: return y / x;
    case Op::Pow:
    case Op::ElPow: return std::pow(x, y);
    case Op::Eq: return x == y;
    case Op::Ne: return x != y;
    case Op::Lt: return x < y;
    case Op::Le: return x <= y;
    case Op::Gt: return x > y;
    case Op::Ge: return x >= y;
    case Op::And: return x != 0.0 && y != 0.0;
    case Op::Or: return x != 0.0 || y != 0.0;
    default: return 0.0;
    }
}

// A negative base to a fractional power has a complex value, which
// realScalarOp does not give.
inline bool powerIsComplex(Op op, double x, double y)
{
    return (op == Op::Pow || op == Op::ElPow) && x < 0 && y != std::floor(y);
}

}  // namespace lang

#endif
