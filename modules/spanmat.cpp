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
*/
#include <emmintrin.h>
#include <stddef.h>

#include "../host/tek.h"
#include "../host/tv.h"

/* A fused multiply-add would round once where the plain loop rounds twice. */
#pragma GCC optimize("fp-contract=off")

/*
** A tile of D is TILE_A rows (A columns, two to a vector) by TILE_B
** columns (B columns), one accumulator vector per pair of rows and
** column; with the two operand registers it fills the vector registers
** of the architecture (16 on x86-64, 8 on i386).
*/
#ifdef _WIN64
static const int PAIRS_A = 2, TILE_B = 6;
#else
static const int PAIRS_A = 1, TILE_B = 6;
#endif
static const int TILE_A = 2 * PAIRS_A;

/*
** Coordinates are taken CHUNK_K at a time.  Between chunks the partial
** sums wait in D itself, in memory as exact doubles, so the summation
** order per element is unchanged however long the columns are.  The
** packed copies of A and B live on the stack: B's few columns in the
** first-level cache, A's panel in the second, wide enough that packing
** a block of B is paid for by many tiles (about 70 KB of stack in all).
*/
static const size_t CHUNK_K = 64, PANEL_DOUBLES = 8192;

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

/* A(k0.., i..i+count-1), row by row, TILE_A columns wide; missing columns are 0. */
static void packColumnsOfA(const PointSets &s, const Chunk &c, size_t i, size_t count, double *out)
{
    for (size_t k = 0; k < c.kc; ++k)
        for (size_t r = 0; r < TILE_A; ++r)
            out[k * TILE_A + r] = r < count ? s.a[(i + r) * s.d + c.k0 + k] : 0.0;
}

/* B(k0.., j..j+count-1), every value twice to fill a vector; missing columns are 0. */
static void packColumnsOfB(const PointSets &s, const Chunk &c, size_t j, size_t count, double *out)
{
    for (size_t k = 0; k < c.kc; ++k)
        for (size_t col = 0; col < TILE_B; ++col) {
            double v = col < count ? s.b[(j + col) * s.d + c.k0 + k] : 0.0;
            out[(k * TILE_B + col) * 2] = v;
            out[(k * TILE_B + col) * 2 + 1] = v;
        }
}

/* The sums a tile starts from in the first chunk. */
static const double noSums[TILE_B * TILE_A] = {0.0};

/*
** One tile: TILE_A rows by TILE_B columns of D at out (column stride
** `stride`), starting from the sums at from (column stride `fromStride`).
** After the last chunk the tile receives the square roots, otherwise the
** sums so far.
*/
static inline __attribute__((always_inline)) void sumTile(const double *a, const double *b, const Chunk &c,
                                                          const double *from, size_t fromStride,
                                                          double *out, size_t stride)
{
    __m128d sum[TILE_B][PAIRS_A];
    for (int col = 0; col < TILE_B; ++col)
        for (int v = 0; v < PAIRS_A; ++v)
            sum[col][v] = _mm_loadu_pd(from + col * fromStride + 2 * v);
    for (size_t k = 0; k < c.kc; ++k, a += TILE_A, b += 2 * TILE_B) {
        __m128d ak[PAIRS_A];
        for (int v = 0; v < PAIRS_A; ++v)
            ak[v] = _mm_load_pd(a + 2 * v);
        for (int col = 0; col < TILE_B; ++col) {
            __m128d bk = _mm_load_pd(b + 2 * col);
            for (int v = 0; v < PAIRS_A; ++v) {
                __m128d t = _mm_sub_pd(ak[v], bk);
                sum[col][v] = _mm_add_pd(sum[col][v], _mm_mul_pd(t, t));
            }
        }
    }
    for (int col = 0; col < TILE_B; ++col)
        for (int v = 0; v < PAIRS_A; ++v)
            _mm_storeu_pd(out + col * stride + 2 * v, c.last ? _mm_sqrt_pd(sum[col][v]) : sum[col][v]);
}

static void copyTile(const double *from, size_t fromStride, double *to, size_t toStride,
                     size_t rows, size_t cols)
{
    for (size_t col = 0; col < cols; ++col)
        for (size_t r = 0; r < rows; ++r)
            to[r + col * toStride] = from[r + col * fromStride];
}

/* A tile cut by the edge of D goes through a whole one on the stack. */
static void sumPartialTile(const PointSets &s, const double *a, const double *b, const Chunk &c,
                           size_t i, size_t j, size_t rows, size_t cols)
{
    double tile[TILE_B * TILE_A] = {0.0};
    double *at = s.distance + i + j * s.p;
    if (!c.first)
        copyTile(at, s.p, tile, TILE_A, rows, cols);
    sumTile(a, b, c, tile, TILE_A, tile, TILE_A);
    copyTile(tile, TILE_A, at, s.p, rows, cols);
}

/*
** Whole tiles side by side down D, the next starting TILE_A rows lower
** from its own sums (fromStep TILE_A) or from the same ones (fromStep 0).
** One call for the run keeps the registers that the Win64 convention
** makes a function save from being saved for every tile.
*/
static void sumTiles(const double *a, const double *b, const Chunk &c, const double *from,
                     size_t fromStride, size_t fromStep, double *out, size_t stride, size_t tiles)
{
    for (size_t t = 0; t < tiles; ++t, a += TILE_A * c.kc, from += fromStep, out += TILE_A)
        sumTile(a, b, c, from, fromStride, out, stride);
}

static size_t smaller(size_t x, size_t y) { return x < y ? x : y; }

/* Rows i0..i0+width-1 of D, every column, for one chunk of coordinates. */
static void sumPanel(const PointSets &s, const Chunk &c, size_t i0, size_t width, double *packedA)
{
    alignas(16) double packedB[CHUNK_K * TILE_B * 2];
    for (size_t i = 0; i < width; i += TILE_A)
        packColumnsOfA(s, c, i0 + i, smaller(TILE_A, width - i), packedA + i * c.kc);
    for (size_t j = 0; j < s.q; j += TILE_B) {
        size_t cols = smaller(TILE_B, s.q - j);
        packColumnsOfB(s, c, j, cols, packedB);
        size_t tiles = cols == TILE_B ? width / TILE_A : 0;
        double *at = s.distance + i0 + j * s.p;
        if (c.first)
            sumTiles(packedA, packedB, c, noSums, TILE_A, 0, at, s.p, tiles);
        else
            sumTiles(packedA, packedB, c, at, s.p, TILE_A, at, s.p, tiles);
        for (size_t i = tiles * TILE_A; i < width; i += TILE_A)
            sumPartialTile(s, packedA + i * c.kc, packedB, c, i0 + i, j, smaller(TILE_A, width - i), cols);
    }
}

/*
** Chunks of coordinates outermost, so that every element's sum runs in k
** order; within a chunk, panels of A as wide as the packed copy holds.
** Zero coordinates still make one (empty) pass, which writes sqrt(0.0).
*/
static void computeDistances(const PointSets &s)
{
    alignas(16) double packedA[PANEL_DOUBLES];
    size_t k0 = 0;
    do {
        Chunk c = {k0, smaller(CHUNK_K, s.d - k0), k0 == 0, k0 + CHUNK_K >= s.d};
        size_t columnsOfA = c.kc == 0 ? PANEL_DOUBLES : PANEL_DOUBLES / c.kc;
        size_t width = columnsOfA - columnsOfA % TILE_A;
        for (size_t i0 = 0; i0 < s.p; i0 += width)
            sumPanel(s, c, i0, smaller(width, s.p - i0), packedA);
        k0 += CHUNK_K;
    } while (k0 < s.d);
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
    plhs[0] = tvCreateDoubleMatrix(p, q, tvREAL);
    PointSets s = {tvGetPr(prhs[0]), tvGetPr(prhs[1]), tvGetPr(plhs[0]), (size_t)d, (size_t)p, (size_t)q};
    computeDistances(s);
}
