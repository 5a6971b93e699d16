/*
** spanmat - the Euclidean distance between every column of A (d x p) and
** every column of B (d x q):  D = spanmat(A, B), D(i, j) = |A(:,i) - B(:,j)|.
**
** Every element is summed exactly as the plain loop does it: starting from
** 0.0, the squared differences A(k,i) - B(k,j) for k ascending, then the
** square root.  Speed comes only from computing many elements side by
** side in independent accumulators, which leaves each element's bits as
** they are.  The square is x*x, the correctly rounded one: it is what the
** plain loop's pow(x, 2.0) compiles to, and what the x86-64 runtime's pow
** returns; the i386 runtime's pow is one or two ulps off for about one
** square in four thousand, an error not worth copying.
**
** The same tiling runs on vectors of two doubles (SSE2), four (AVX2) or
** eight (AVX-512F).  Each call asks the processor which it has, and the
** operating system whether it saves the wider registers, and takes the
** widest; a lane of any width does what the plain loop does to one element.
*/
#include <cpuid.h>
#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "../host/tek.h"
#include "../host/tv.h"

/* A fused multiply-add would round once where the plain loop rounds twice;
   AVX-512F brings one, so contraction stays off for every kernel. */
#pragma GCC optimize("fp-contract=off")

/*
** The tile code is written once for every vector width and flattened into
** one entry per instruction set; GCC warns of the vector ABI, and of the
** undefined source of a masked square root, in copies of it that no entry
** keeps.
*/
#pragma GCC diagnostic ignored "-Wpsabi"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

typedef double Vec2 __attribute__((vector_size(16)));
typedef double Vec4 __attribute__((vector_size(32)));
typedef double Vec8 __attribute__((vector_size(64)));

enum Kernel { KERNEL_SSE2, KERNEL_AVX2, KERNEL_AVX512 };

/*
** A tile of D is VECTORS_A vectors of rows (A columns) by TILE_B columns
** (B columns), one accumulator vector each; with the operand registers it
** fills the vector registers of the architecture: 16 on x86-64 (32 with
** AVX-512), 8 on i386.
*/
#ifdef _WIN64
static const int SSE2_VECTORS_A = 2, SSE2_TILE_B = 6;
static const int AVX2_VECTORS_A = 2, AVX2_TILE_B = 6;
static const int AVX512_VECTORS_A = 2, AVX512_TILE_B = 12;
#else
static const int SSE2_VECTORS_A = 1, SSE2_TILE_B = 6;
static const int AVX2_VECTORS_A = 1, AVX2_TILE_B = 6;
static const int AVX512_VECTORS_A = 1, AVX512_TILE_B = 6;
#endif

/*
** Coordinates are taken CHUNK_K at a time.  Between chunks the partial
** sums wait in D itself, in memory as exact doubles, so the summation
** order per element is unchanged however long the columns are.  The
** packed copies of A and B live on the stack: B's few columns in the
** first-level cache, A's panel in the second, wide enough that packing
** a block of B is paid for by many tiles (about 70 KB of stack in all).
*/
static const size_t CHUNK_K = 64, PANEL_DOUBLES = 8192, B_DOUBLES = CHUNK_K * 12 * 2;

/* Packed copies are aligned to a cache line by hand: GCC cannot realign
   the stack on x86-64 Windows. */
static const size_t LINE_DOUBLES = 8;

struct PointSets {
    const double *a;
    const double *b;
    double *distance;
    size_t d;
    size_t p;
    size_t q;
};

/* Which rows of the coordinates the current pass covers. */
struct Chunk {
    size_t k0;
    size_t kc;
    bool first;
    bool last;
};

static size_t smaller(size_t x, size_t y) { return x < y ? x : y; }

static double *alignToLine(double *raw)
{
    uintptr_t at = ((uintptr_t)raw + LINE_DOUBLES * sizeof(double) - 1) & ~(uintptr_t)(LINE_DOUBLES * sizeof(double) - 1);
    return (double *)at;
}

/*
** SSE2 has no load that fills a vector from one double, so its packed B
** holds every value twice; the wider kernels broadcast from one copy.
*/
template <typename V> static constexpr int copiesOfB() { return sizeof(V) == 16 ? 2 : 1; }
template <typename V> static constexpr int lanes() { return sizeof(V) / sizeof(double); }

/* A(k0.., i..i+count-1), row by row, tileA columns wide; missing columns are 0. */
template <int TILE_A>
static inline void packColumnsOfA(const PointSets &s, const Chunk &c, size_t i,
                                                                 size_t count, double *out)
{
    for (size_t k = 0; k < c.kc; ++k)
        for (size_t r = 0; r < TILE_A; ++r)
            out[k * TILE_A + r] = r < count ? s.a[(i + r) * s.d + c.k0 + k] : 0.0;
}

/* B(k0.., j..j+count-1), row by row, COPIES times each; missing columns are 0. */
template <int TILE_B, int COPIES>
static inline void packColumnsOfB(const PointSets &s, const Chunk &c, size_t j,
                                                                 size_t count, double *out)
{
    for (size_t k = 0; k < c.kc; ++k)
        for (size_t col = 0; col < TILE_B; ++col) {
            double v = col < count ? s.b[(j + col) * s.d + c.k0 + k] : 0.0;
            for (int copy = 0; copy < COPIES; ++copy)
                out[(k * TILE_B + col) * COPIES + copy] = v;
        }
}

/* The sums a tile starts from in the first chunk: zeros enough for the largest tile. */
static const double noSums[16 * 12] = {0.0};

static inline Vec2 squareRoot(Vec2 v) { return (Vec2)_mm_sqrt_pd((__m128d)v); }

__attribute__((target("avx"))) static inline Vec4 squareRoot(Vec4 v)
{
    return (Vec4)_mm256_sqrt_pd((__m256d)v);
}

__attribute__((target("avx512f"))) static inline Vec8 squareRoot(Vec8 v)
{
    return (Vec8)_mm512_sqrt_pd((__m512d)v);
}

/*
** One tile: VA vectors of rows by TB columns of D at out (column stride
** `stride`), starting from the sums at from (column stride `fromStride`).
** After the last chunk the tile receives the square roots, otherwise the
** sums so far.
*/
template <typename V, int VA, int TB>
static inline void sumTile(const double *a, const double *b, const Chunk &c,
                                                          const double *from, size_t fromStride,
                                                          double *out, size_t stride)
{
    const int L = lanes<V>(), COPIES = copiesOfB<V>();
    V sum[TB][VA];
    #pragma GCC unroll 16
    for (int col = 0; col < TB; ++col)
        #pragma GCC unroll 16
        for (int v = 0; v < VA; ++v)
            memcpy(&sum[col][v], from + col * fromStride + L * v, sizeof(V));
    for (size_t k = 0; k < c.kc; ++k, a += L * VA, b += COPIES * TB) {
        V ak[VA];
        #pragma GCC unroll 16
        for (int v = 0; v < VA; ++v)
            ak[v] = *(const V *)(a + L * v);
        #pragma GCC unroll 16
        for (int col = 0; col < TB; ++col) {
            #pragma GCC unroll 16
            for (int v = 0; v < VA; ++v) {
                V t;
                if constexpr (COPIES == 1)
                    t = ak[v] - b[col];
                else
                    t = ak[v] - *(const V *)(b + COPIES * col);
                sum[col][v] = sum[col][v] + t * t;
            }
        }
    }
    #pragma GCC unroll 16
    for (int col = 0; col < TB; ++col)
        #pragma GCC unroll 16
        for (int v = 0; v < VA; ++v) {
            if (c.last)
                sum[col][v] = squareRoot(sum[col][v]);
            memcpy(out + col * stride + L * v, &sum[col][v], sizeof(V));
        }
}

static void copyTile(const double *from, size_t fromStride, double *to, size_t toStride,
                     size_t rows, size_t cols)
{
    for (size_t col = 0; col < cols; ++col)
        for (size_t r = 0; r < rows; ++r)
            to[r + col * toStride] = from[r + col * fromStride];
}

/* A tile cut by the edge of D goes through a whole one on the stack. */
template <typename V, int VA, int TB>
static inline void sumPartialTile(const PointSets &s, const double *a,
                                                                 const double *b, const Chunk &c, size_t i,
                                                                 size_t j, size_t rows, size_t cols)
{
    const int TILE_A = lanes<V>() * VA;
    double tile[TB * TILE_A] = {0.0};
    double *at = s.distance + i + j * s.p;
    if (!c.first)
        copyTile(at, s.p, tile, TILE_A, rows, cols);
    sumTile<V, VA, TB>(a, b, c, tile, TILE_A, tile, TILE_A);
    copyTile(tile, TILE_A, at, s.p, rows, cols);
}

/*
** Rows i0..i0+width-1 of D, every column, for one chunk of coordinates.
** Whole tiles run side by side down D, the next starting TILE_A rows
** lower from its own sums, or from the zeros in the first chunk.
*/
template <typename V, int VA, int TB>
static inline void sumPanel(const PointSets &s, const Chunk &c, size_t i0,
                                                           size_t width, double *packedA, double *packedB)
{
    const int TILE_A = lanes<V>() * VA;
    for (size_t i = 0; i < width; i += TILE_A)
        packColumnsOfA<TILE_A>(s, c, i0 + i, smaller(TILE_A, width - i), packedA + i * c.kc);
    for (size_t j = 0; j < s.q; j += TB) {
        size_t cols = smaller(TB, s.q - j);
        packColumnsOfB<TB, copiesOfB<V>()>(s, c, j, cols, packedB);
        size_t tiles = cols == TB ? width / TILE_A : 0;
        double *at = s.distance + i0 + j * s.p;
        const double *from = c.first ? noSums : at;
        size_t fromStride = c.first ? TILE_A : s.p, fromStep = c.first ? 0 : TILE_A;
        for (size_t t = 0; t < tiles; ++t)
            sumTile<V, VA, TB>(packedA + t * TILE_A * c.kc, packedB, c, from + t * fromStep, fromStride,
                               at + t * TILE_A, s.p);
        for (size_t i = tiles * TILE_A; i < width; i += TILE_A)
            sumPartialTile<V, VA, TB>(s, packedA + i * c.kc, packedB, c, i0 + i, j,
                                      smaller(TILE_A, width - i), cols);
    }
}

/*
** Chunks of coordinates outermost, so that every element's sum runs in k
** order; within a chunk, panels of A as wide as the packed copy holds.
** Zero coordinates still make one (empty) pass, which writes sqrt(0.0).
** Everything down to the tile is inlined into the kernel's entry, so that
** it is compiled for that kernel's instruction set.
*/
template <typename V, int VA, int TB>
static inline void computeDistances(const PointSets &s)
{
    static_assert(TB * lanes<V>() * VA <= sizeof noSums / sizeof noSums[0], "noSums covers every tile");
    static_assert(CHUNK_K * TB * copiesOfB<V>() <= B_DOUBLES, "packed B fits");
    const size_t TILE_A = lanes<V>() * VA;
    double rawA[PANEL_DOUBLES + LINE_DOUBLES], rawB[B_DOUBLES + LINE_DOUBLES];
    double *packedA = alignToLine(rawA), *packedB = alignToLine(rawB);
    size_t k0 = 0;
    do {
        Chunk c = {k0, smaller(CHUNK_K, s.d - k0), k0 == 0, k0 + CHUNK_K >= s.d};
        size_t columnsOfA = c.kc == 0 ? PANEL_DOUBLES : PANEL_DOUBLES / c.kc;
        size_t width = columnsOfA - columnsOfA % TILE_A;
        for (size_t i0 = 0; i0 < s.p; i0 += width)
            sumPanel<V, VA, TB>(s, c, i0, smaller(width, s.p - i0), packedA, packedB);
        k0 += CHUNK_K;
    } while (k0 < s.d);
}

__attribute__((flatten)) static void distancesSse2(const PointSets &s) { computeDistances<Vec2, SSE2_VECTORS_A, SSE2_TILE_B>(s); }

__attribute__((target("avx2"), flatten)) static void distancesAvx2(const PointSets &s)
{
    computeDistances<Vec4, AVX2_VECTORS_A, AVX2_TILE_B>(s);
}

__attribute__((target("avx512f"), flatten)) static void distancesAvx512(const PointSets &s)
{
    computeDistances<Vec8, AVX512_VECTORS_A, AVX512_TILE_B>(s);
}

/* XCR0: which register states the operating system saves on a switch. */
static uint64_t savedRegisterStates(void)
{
    uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return ((uint64_t)high << 32) | low;
}

/*
** AVX needs the processor's AVX and the system's saving of the SSE and
** upper YMM states (XCR0 bits 1 and 2); AVX-512F adds the opmask and both
** halves of the ZMM states (bits 5 to 7).
*/
static Kernel widestKernel(void)
{
    unsigned int a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX))
        return KERNEL_SSE2;
    uint64_t states = savedRegisterStates();
    if ((states & 0x06) != 0x06 || !__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return KERNEL_SSE2;
    if ((b & bit_AVX512F) && (states & 0xE6) == 0xE6)
        return KERNEL_AVX512;
    return (b & bit_AVX2) ? KERNEL_AVX2 : KERNEL_SSE2;
}

/*
** Test builds of this file pin one kernel (SPANMAT_PINNED_KERNEL, refused
** where the processor lacks it) or print which kernel the processor gets
** (SPANMAT_SAYS_KERNEL); the module itself always takes the widest.
*/
static Kernel kernelForThisCall(void)
{
    Kernel widest = widestKernel();
#if defined(SPANMAT_PINNED_KERNEL)
    if (SPANMAT_PINNED_KERNEL > widest)
        tekErrMsgTxt("This processor or system lacks the pinned kernel.");
    return (Kernel)SPANMAT_PINNED_KERNEL;
#else
#if defined(SPANMAT_SAYS_KERNEL)
    static const char *const names[] = {"sse2", "avx2", "avx512"};
    tekPrintf("kernel %s\n", names[widest]);
#endif
    return widest;
#endif
}

static bool isFullDouble(const tvArray_tag *a)
{
    return tvIsNumeric(a) && !tvIsSparse(a) && tvIsDouble(a);
}

TEK_ENTRY void tekFunction(int, tvArray plhs[], int nrhs, const tvArray prhs[])
{
    if (nrhs != 2)
        tekErrMsgTxt("SPANMAT requires two input arguments.");
    int d = (int)tvGetM(prhs[0]);
    int p = (int)tvGetN(prhs[0]);
    int dB = (int)tvGetM(prhs[1]);
    int q = (int)tvGetN(prhs[1]);
    if (d != dB)
        tekErrMsgTxt("Matrix sizes mismatch!");
    if (!isFullDouble(prhs[0]))
        tekErrMsgTxt("Input 1 is not a full numerical array!");
    if (!isFullDouble(prhs[1]))
        tekErrMsgTxt("Input 2 is not a full numerical array!");
    Kernel kernel = kernelForThisCall();
    plhs[0] = tvCreateDoubleMatrix(p, q, tvREAL);
    PointSets s = {tvGetPr(prhs[0]), tvGetPr(prhs[1]), tvGetPr(plhs[0]), (size_t)d, (size_t)p, (size_t)q};
    if (kernel == KERNEL_AVX512)
        distancesAvx512(s);
    else if (kernel == KERNEL_AVX2)
        distancesAvx2(s);
    else
        distancesSse2(s);
}
