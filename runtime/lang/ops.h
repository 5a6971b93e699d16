// Operators on values.  Operands are taken by value so that a temporary
// whose payload nobody else holds is reused for the result.
#ifndef TARVEK_LANG_OPS_H
#define TARVEK_LANG_OPS_H

#include "ast.h"
#include "value.h"

namespace lang {

Value binaryOp(Op op, Value a, Value b);
Value unaryOp(Op op, Value a);
const char *opSymbol(Op op);
// Matrix product, used by prod-like built-ins too.
Value matrixMultiply(const Value &a, const Value &b);
Value transpose(const Value &a, bool conjugate);

}  // namespace lang

#endif
