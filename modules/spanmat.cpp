/*
** spanmat - the Euclidean distance between every column of A (d x p) and
** every column of B (d x q):  D = spanmat(A, B), D(i, j) = |A(:,i) - B(:,j)|.
**
** Every element is summed exactly as the plain loop does it: starting from
** 0.0, the squared differences A(k,i) - B(k,j) for k ascending, then the
** square root.  Speed comes only from computing many elements side by
** side in independent accumulators, which leaves each element's bits as
** they are.  x*x is the correctly rounded square that pow(x, 2.0) returns.
*/
#include <emmintrin.h>
#include <math.h>
#include <stddef.h>

#include "../host/tek.h"
#include "../host/tv.h"

/* A fused multiply-add would round once where the plain loop rounds twice. */
#pragma GCC optimize("fp-contract=off")

/*
** One block is PAIRS_A pairs of A columns by BLOCK_B columns of B, one
** accumulator each; the block fits the vector registers of the
** architecture (16 on x86-64, 8 on i386).
*/
#ifdef _WIN64
enum { PAIRS_A = 2, BLOCK_B = 4 };
#else
enum { PAIRS_A = 1, BLOCK_B = 5 };
#endif
enum { BLOCK_A = 2 * PAIRS_A };

struct PointSets {
    const double *a;
    const double *b;
    double *distance;
    int d;
    int p;
    int q;
};

static double distanceBetween(const PointSets &s, int i, int j)
{
    const double *a = s.a + (size_t)i * s.d;
    const double *b = s.b + (size_t)j * s.d;
    double sum = 0.0;
    for (int k = 0; k < s.d; ++k) {
        double t = a[k] - b[k];
        sum = sum + t * t;
    }
    return sqrt(sum);
}

/*
** D(i..i+BLOCK_A-1, j..j+BLOCK_B-1), two rows of D per vector.  Every
** column is reached from one walking pointer per set at multiples of d,
** which leaves the few registers of i386 to the loop itself.
*/
static void distanceBlock(const PointSets &s, int i, int j)
{
    const size_t d = s.d;
    const double *a = s.a + (size_t)i * d;
    const double *b = s.b + (size_t)j * d;
    __m128d sum[BLOCK_B][PAIRS_A];
    for (int c = 0; c < BLOCK_B; ++c)
        for (int v = 0; v < PAIRS_A; ++v)
            sum[c][v] = _mm_setzero_pd();
    for (size_t k = 0; k < d; ++k, ++a, ++b) {
        __m128d ak[PAIRS_A];
        for (int v = 0; v < PAIRS_A; ++v)
            ak[v] = _mm_set_pd(a[(2 * v + 1) * d], a[2 * v * d]);
        for (int c = 0; c < BLOCK_B; ++c) {
            __m128d bk = _mm_set1_pd(b[c * d]);
            for (int v = 0; v < PAIRS_A; ++v) {
                __m128d t = _mm_sub_pd(ak[v], bk);
                sum[c][v] = _mm_add_pd(sum[c][v], _mm_mul_pd(t, t));
            }
        }
    }
    for (int c = 0; c < BLOCK_B; ++c) {
        double *out = s.distance + i + (size_t)(j + c) * s.p;
        for (int v = 0; v < PAIRS_A; ++v)
            _mm_storeu_pd(out + 2 * v, _mm_sqrt_pd(sum[c][v]));
    }
}

/*
** Columns of D in the outer loop: the results are written in storage
** order, while A is swept again for every block of B columns.
*/
static void computeDistances(const PointSets &s)
{
    int pBlocked = s.p - s.p % BLOCK_A;
    int qBlocked = s.q - s.q % BLOCK_B;
    for (int j = 0; j < qBlocked; j += BLOCK_B) {
        for (int i = 0; i < pBlocked; i += BLOCK_A)
            distanceBlock(s, i, j);
        for (int c = j; c < j + BLOCK_B; ++c) {
            for (int i = pBlocked; i < s.p; ++i)
                s.distance[i + (size_t)c * s.p] = distanceBetween(s, i, c);
        }
    }
    for (int j = qBlocked; j < s.q; ++j) {
        for (int i = 0; i < s.p; ++i)
            s.distance[i + (size_t)j * s.p] = distanceBetween(s, i, j);
    }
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
    PointSets s = {tvGetPr(prhs[0]), tvGetPr(prhs[1]), tvGetPr(plhs[0]), d, p, q};
    computeDistances(s);
}
