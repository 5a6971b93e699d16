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

/* Columns of A and of B taken together in one block. */
enum { BLOCK_A = 4, BLOCK_B = 4 };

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

/* D(i..i+3, j..j+3): two lanes of A columns times four columns of B. */
static void distanceBlock(const PointSets &s, int i, int j)
{
    const double *a0 = s.a + (size_t)i * s.d;
    const double *a1 = a0 + s.d;
    const double *a2 = a1 + s.d;
    const double *a3 = a2 + s.d;
    const double *b[BLOCK_B];
    for (int c = 0; c < BLOCK_B; ++c)
        b[c] = s.b + (size_t)(j + c) * s.d;
    __m128d low[BLOCK_B], high[BLOCK_B];
    for (int c = 0; c < BLOCK_B; ++c)
        low[c] = high[c] = _mm_setzero_pd();
    for (int k = 0; k < s.d; ++k) {
        __m128d aLow = _mm_set_pd(a1[k], a0[k]);
        __m128d aHigh = _mm_set_pd(a3[k], a2[k]);
        for (int c = 0; c < BLOCK_B; ++c) {
            __m128d bk = _mm_set1_pd(b[c][k]);
            __m128d tLow = _mm_sub_pd(aLow, bk);
            __m128d tHigh = _mm_sub_pd(aHigh, bk);
            low[c] = _mm_add_pd(low[c], _mm_mul_pd(tLow, tLow));
            high[c] = _mm_add_pd(high[c], _mm_mul_pd(tHigh, tHigh));
        }
    }
    for (int c = 0; c < BLOCK_B; ++c) {
        double *out = s.distance + i + (size_t)(j + c) * s.p;
        _mm_storeu_pd(out, _mm_sqrt_pd(low[c]));
        _mm_storeu_pd(out + 2, _mm_sqrt_pd(high[c]));
    }
}

static void computeDistances(const PointSets &s)
{
    int pBlocked = s.p - s.p % BLOCK_A;
    int qBlocked = s.q - s.q % BLOCK_B;
    for (int i = 0; i < pBlocked; i += BLOCK_A) {
        for (int j = 0; j < qBlocked; j += BLOCK_B)
            distanceBlock(s, i, j);
        for (int j = qBlocked; j < s.q; ++j) {
            for (int r = i; r < i + BLOCK_A; ++r)
                s.distance[r + (size_t)j * s.p] = distanceBetween(s, r, j);
        }
    }
    for (int i = pBlocked; i < s.p; ++i) {
        for (int j = 0; j < s.q; ++j)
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
