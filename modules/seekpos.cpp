/*
** seekpos - the 1-based positions at which a vector holds a key:
**   seekpos(data, key)        linear scan
**   seekpos(data, key, mode)  mode truncated toward zero; nonzero searches
**                             data sorted ascending by bisection
*/
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "../host/tek.h"
#include "../host/tv.h"

/* Ends the call with "<name><what>", cut to the 100-character buffer. */
static void refuseNamed(const char *what)
{
    char text[100];
    snprintf(text, sizeof text, "%s%s", tekFunctionName(), what);
    tekErrMsgTxt(text);
}

static int compareKey(const void *key, const void *element)
{
    double difference = *(const double *)key - *(const double *)element;
    if (difference > 0)
        return 1;
    if (difference < 0)
        return -1;
    return 0;
}

static int scanLinear(const double *values, int count, double key, int *position)
{
    int found = 0;
    for (int i = 0; i < count; ++i) {
        if (values[i] == key)
            position[found++] = i;
    }
    return found;
}

/*
** compareKey answers 0 for NaN on either side, so the element found is
** tested for equality itself: NaN matches nothing, as in the linear scan.
*/
static int searchSorted(const double *values, int count, double key, int *position)
{
    const double *hit = (const double *)bsearch(&key, values, count, sizeof(double), compareKey);
    if (!hit || *hit != key)
        return 0;
    int p = (int)(hit - values);
    int lo = p;
    while (lo > 0 && values[lo - 1] == key)
        --lo;
    int hi = p;
    while (hi < count - 1 && values[hi + 1] == key)
        ++hi;
    for (int i = lo; i <= hi; ++i)
        position[i - lo] = i;
    return hi - lo + 1;
}

static int findPositions(const double *values, int count, double key, bool sorted, int *position)
{
    if (sorted)
        return searchSorted(values, count, key, position);
    return scanLinear(values, count, key, position);
}

TEK_ENTRY void tekFunction(int, tvArray plhs[], int nrhs, const tvArray prhs[])
{
    /* Without a second argument there is no key to read. */
    if (nrhs < 2)
        refuseNamed(" requires 1 input vector.\n");
    const tvArray data = prhs[0];
    int rows = (int)tvGetM(data);
    int columns = (int)tvGetN(data);
    /* A result shape exists only for a row or a column. */
    if (rows != 1 && columns != 1)
        refuseNamed(" requires 1 input vector.\n");
    /* Only a full double array holds count doubles behind tvGetPr. */
    if (!tvIsDouble(data) || tvIsSparse(data))
        refuseNamed(" requires a full double input.\n");
    const double *values = tvGetPr(data);
    double key = tvGetScalar(prhs[1]);
    /* Truncation toward zero is nonzero exactly when trunc() is; NaN counts
       as nonzero, and no value overflows an integer conversion. */
    bool sorted = nrhs >= 3 && trunc(tvGetScalar(prhs[2])) != 0.0;

    int count = rows * columns;
    int *position = (int *)tvCalloc(count > 0 ? count : 1, sizeof(int));
    if (!position)
        tekErrMsgTxt("Out of memory.");
    int found = findPositions(values, count, key, sorted, position);

    if (columns == 1)
        plhs[0] = tvCreateDoubleMatrix(found, 1, tvREAL);
    else
        plhs[0] = tvCreateDoubleMatrix(1, found, tvREAL);
    double *result = tvGetPr(plhs[0]);
    for (int i = 0; i < found; ++i)
        result[i] = (double)(position[i] + 1);
    tvFree(position);
}
