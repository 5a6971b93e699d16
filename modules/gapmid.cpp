/*
** gapmid - the median of a vector, or of each column of a matrix, with
** NaN values left out.  Prints how many values took part in each median.
**
** The median needs only the one or two middle order statistics.  They are
** found by their bits: a double's bits, with the sign bit set for positive
** numbers and every bit inverted for negative ones, order as the numbers
** do.  A histogram of the top DIGIT_BITS of those keys says which bucket
** holds the middle rank; only that bucket's keys go on to the next digit,
** so each level reads the survivors of the one before, and few remain
** after the first.  A handful left over is finished by a selection.  The
** result is the same order statistic a sort would give: the median of
** the same values, bit for bit (where -0 and +0 both sit in the middle,
** the one taken was never settled by the comparison either).
*/
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <limits>

#include "../host/tek.h"
#include "../host/tv.h"

/* Twelve bits: the first digit is the sign and the exponent. */
static const int DIGIT_BITS = 12;
static const unsigned BUCKETS = 1u << DIGIT_BITS;
/* Below this many keys a histogram costs more than the selection it saves. */
static const size_t FEW_KEYS = 512;

struct MiddleKeys {
    uint64_t lower;
    uint64_t upper;
};

/* Ends the call with "<name><what>", cut to the 100-character buffer. */
static void refuseNamed(const char *what)
{
    char text[100];
    snprintf(text, sizeof text, "%s%s", tekFunctionName(), what);
    tekErrMsgTxt(text);
}

/* Without a branch: the signs of scattered values are as good as random. */
static uint64_t orderKey(double x)
{
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    uint64_t negative = (uint64_t)((int64_t)bits >> 63);
    return bits ^ (negative | (1ull << 63));
}

static double valueOfKey(uint64_t key)
{
    uint64_t bits = (key >> 63) ? key & ~(1ull << 63) : ~key;
    double x;
    memcpy(&x, &bits, sizeof x);
    return x;
}

static unsigned digitAt(uint64_t key, int shift) { return (unsigned)(key >> shift) & (BUCKETS - 1); }

/* The next digit down; the last one overlaps bits already settled. */
static int nextShift(int shift) { return shift > DIGIT_BITS ? shift - DIGIT_BITS : shift > 0 ? 0 : -1; }

/*
** Writes the keys of the values that are not NaN to the front of keys,
** in their order; returns how many.  Every key is written and only valid
** ones advance the write position, so that scattered NaN cost no
** mispredicted branches.
*/
static size_t copyValidKeys(const double *values, size_t count, uint64_t *keys)
{
    size_t w = 0;
    for (size_t i = 0; i < count; ++i) {
        double x = values[i];
        keys[w] = orderKey(x);
        w += !tvIsNaN(x);
    }
    return w;
}

/* The same, counting the top digit of every valid key on the way. */
static size_t copyAndCountValidKeys(const double *values, size_t count, uint64_t *keys, unsigned *histogram)
{
    size_t w = 0;
    for (size_t i = 0; i < count; ++i) {
        double x = values[i];
        uint64_t key = orderKey(x);
        unsigned valid = !tvIsNaN(x);
        keys[w] = key;
        histogram[digitAt(key, 64 - DIGIT_BITS)] += valid;
        w += valid;
    }
    return w;
}

/* The bucket that holds rank, and how many keys lie in the buckets below it. */
static unsigned bucketOfRank(const unsigned *histogram, size_t rank, size_t *below)
{
    unsigned b = 0;
    size_t sum = 0;
    while (sum + histogram[b] <= rank)
        sum += histogram[b++];
    *below = sum;
    return b;
}

/* The ranks lower and upper = lower or lower + 1 among few keys; reorders them. */
static MiddleKeys selectAmongFew(uint64_t *keys, size_t n, size_t lower, size_t upper)
{
    std::nth_element(keys, keys + upper, keys + n);
    MiddleKeys m = {keys[upper], keys[upper]};
    if (lower != upper)
        m.lower = *std::max_element(keys, keys + upper);
    return m;
}

/*
** Two consecutive ranks in different buckets: the lower one is the
** largest key of its bucket and the upper one the smallest of its own.
*/
static MiddleKeys splitAcrossBuckets(const uint64_t *keys, size_t n, int shift, unsigned low, unsigned high)
{
    MiddleKeys m = {0, UINT64_MAX};
    for (size_t i = 0; i < n; ++i) {
        unsigned d = digitAt(keys[i], shift);
        if (d == low && keys[i] > m.lower)
            m.lower = keys[i];
        if (d == high && keys[i] < m.upper)
            m.upper = keys[i];
    }
    return m;
}

/*
** Keeps the keys of bucket b at the front, then counts the next digit of
** those few; returns how many were kept.
*/
static size_t keepBucket(uint64_t *keys, size_t n, int shift, unsigned b, int next, unsigned *histogram)
{
    size_t w = 0;
    for (size_t i = 0; i < n; ++i) {
        uint64_t key = keys[i];
        keys[w] = key;
        w += digitAt(key, shift) == b;
    }
    memset(histogram, 0, BUCKETS * sizeof *histogram);
    if (next >= 0)
        for (size_t i = 0; i < w; ++i)
            ++histogram[digitAt(keys[i], next)];
    return w;
}

/*
** The keys of ranks lower and upper (equal, or upper = lower + 1) among
** n keys whose digit at shift the histogram counts.
*/
static MiddleKeys selectByDigits(uint64_t *keys, size_t n, size_t lower, size_t upper, unsigned *histogram)
{
    int shift = 64 - DIGIT_BITS;
    while (n > FEW_KEYS && shift >= 0) {
        size_t below, belowUpper;
        unsigned low = bucketOfRank(histogram, lower, &below);
        unsigned high = bucketOfRank(histogram, upper, &belowUpper);
        if (low != high)
            return splitAcrossBuckets(keys, n, shift, low, high);
        int next = nextShift(shift);
        n = keepBucket(keys, n, shift, low, next, histogram);
        lower -= below;
        upper -= below;
        shift = next;
    }
    return selectAmongFew(keys, n, lower, upper);
}

/* keys: scratch of at least count 8-byte slots; the values stay untouched. */
static double medianIgnoringNaN(const double *values, size_t count, uint64_t *keys)
{
    unsigned histogram[BUCKETS];
    bool few = count <= FEW_KEYS;
    if (!few)
        memset(histogram, 0, sizeof histogram);
    size_t v = few ? copyValidKeys(values, count, keys) : copyAndCountValidKeys(values, count, keys, histogram);
    tekPrintf("validCount=%d\n", (int)v);
    if (v == 0)
        return std::numeric_limits<double>::quiet_NaN();
    size_t upper = v / 2, lower = v % 2 == 1 ? upper : upper - 1;
    MiddleKeys m = few ? selectAmongFew(keys, v, lower, upper) : selectByDigits(keys, v, lower, upper, histogram);
    if (lower == upper)
        return valueOfKey(m.upper);
    return (valueOfKey(m.lower) + valueOfKey(m.upper)) * 0.5;
}

TEK_ENTRY void tekFunction(int, tvArray plhs[], int nrhs, const tvArray prhs[])
{
    if (nrhs < 1)
        refuseNamed(" requires 1 input vector.\n");
    const tvArray arg = prhs[0];
    /* Only a full double array holds count doubles behind tvGetPr. */
    if (!tvIsDouble(arg) || tvIsSparse(arg))
        refuseNamed(" requires a full double input.\n");
    const double *values = tvGetPr(arg);
    int rows = (int)tvGetM(arg);
    int columns = (int)tvGetN(arg);
    bool vector = rows == 1 || columns == 1;
    int runLength = vector ? rows * columns : rows;

    /* One scratch buffer serves every column; taken before the result so
       that a failure leaves nothing behind. */
    uint64_t *keys = (uint64_t *)tvCalloc(runLength > 0 ? runLength : 1, sizeof(uint64_t));
    if (!keys)
        tekErrMsgTxt("Out of memory.");
    plhs[0] = tvCreateDoubleMatrix(1, vector ? 1 : columns, tvREAL);
    double *median = tvGetPr(plhs[0]);
    if (vector) {
        median[0] = medianIgnoringNaN(values, (size_t)runLength, keys);
    } else {
        for (int c = 0; c < columns; ++c)
            median[c] = medianIgnoringNaN(values + (size_t)c * rows, (size_t)rows, keys);
    }
    tvFree(keys);
}
