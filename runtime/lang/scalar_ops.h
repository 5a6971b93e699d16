// The operators on two scalars: the one table behind the operators of
// ops.cpp, real and complex, and the evaluator's scalar shortcut, inline
// so that the shortcut pays no call for it.
#ifndef TARVEK_LANG_SCALAR_OPS_H
#define TARVEK_LANG_SCALAR_OPS_H

#include <cmath>
#include <complex>

#include "ast.h"

namespace lang {

// A complex power, exact for whole powers up to 64 (ops.cpp).
std::complex<double> complexPow(std::complex<double> x, std::complex<double> y);

inline double scalarPower(double x, double y) { return std::pow(x, y); }
inline std::complex<double> scalarPower(std::complex<double> x, std::complex<double> y) { return complexPow(x, y); }
inline double realPart(double x) { return x; }
inline double realPart(std::complex<double> x) { return x.real(); }

// The operators on two scalars of one kind, real or complex.  Comparisons
// and the elementwise logical operators give 1 or 0, the ordering ones and
// the logical ones on real parts alone; the operators that take no two
// numbers give 0.
template <class Number>
inline Number scalarOp(Op op, Number x, Number y)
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
    case Op::ElPow: return scalarPower(x, y);
    case Op::Eq: return x == y;
    case Op::Ne: return x != y;
    case Op::Lt: return realPart(x) < realPart(y);
    case Op::Le: return realPart(x) <= realPart(y);
    case Op::Gt: return realPart(x) > realPart(y);
    case Op::Ge: return realPart(x) >= realPart(y);
    case Op::And: return realPart(x) != 0.0 && realPart(y) != 0.0;
    case Op::Or: return realPart(x) != 0.0 || realPart(y) != 0.0;
    default: return 0.0;
    }
}

inline double realScalarOp(Op op, double x, double y) { return scalarOp(op, x, y); }

// A negative base to a fractional power has a complex value, which
// realScalarOp does not give.
inline bool powerIsComplex(Op op, double x, double y)
{
    return (op == Op::Pow || op == Op::ElPow) && x < 0 && y != std::floor(y);
}

}  // namespace lang

#endif
