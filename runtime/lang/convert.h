// Class conversions: rounding to nearest and saturating into integer
// classes, sparse and full storage, and the truth of a condition.
#ifndef TARVEK_LANG_CONVERT_H
#define TARVEK_LANG_CONVERT_H

#include "value.h"

namespace lang {

// Writes v into element k of a full array of class cls (rounded and
// saturated for integers, 0/1 for logical, a byte for char).
void storeElement(ClassId cls, void *data, uint64_t k, double v);
double saturate(ClassId cls, double v);

// double(x), int8(x), logical(x), char(x), ...; structs and cells refuse.
Value convertClass(const Value &v, ClassId cls);
// A full array of the same class.
Value toFull(const Value &v);
// Sparse double from a full numeric or logical matrix.
Value toSparse(const Value &v);
// All elements nonzero and at least one element: the test of if / while.
bool isTrue(const Value &v);
// The class that arithmetic of a and b gives; throws for mixes that have none.
ClassId resultClass(const Value &a, const Value &b, const char *opName);

}  // namespace lang

#endif
