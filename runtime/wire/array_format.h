// The layout of an encoded array, shared by every codec that reads or
// writes it.  All numbers are little-endian, as both ends are x86.
//
//   ArrayHeader, then ndim 64-bit dimension sizes, then by kind:
//   full     element bytes of the real part, then of the imaginary part
//   sparse   nzmax, jc[n+1], ir[nnz], real[nnz], imaginary[nnz]  (nnz = jc[n])
//   struct   field count, each name as text, then for each record and
//            field in that order a presence byte and, when 1, the value
//   cell     for each element a presence byte and, when 1, the value
#ifndef TARVEK_WIRE_ARRAY_FORMAT_H
#define TARVEK_WIRE_ARRAY_FORMAT_H

#include <cstdint>

#include "runtime/tv/nesting_limit.h"

namespace wire {

enum ArrayFlags : uint8_t { kComplex = 1, kSparse = 2 };

struct ArrayHeader {
    uint8_t classId;
    uint8_t flags;
    uint16_t ndim;
    uint32_t reserved;
};
static_assert(sizeof(ArrayHeader) == 8);

// Limits a decoder enforces before it allocates anything.
constexpr uint16_t kMaxDims = 32;
constexpr int kMaxDepth = tv::kMaxNesting;
constexpr uint64_t kMaxFieldName = 4096;
constexpr uint32_t kMaxFields = 1u << 16;
constexpr uint64_t kSparseSlack = uint64_t(1) << 20;

}  // namespace wire

#endif
