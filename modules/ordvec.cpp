/*
** ordvec - sorts a vector ascending and returns, for every sorted value,
** its 1-based position in the argument:  [sorted, index] = ordvec(vector)
**
** The sort is a quicksort with the first value of each range as pivot.
** It is not stable, so the order in which equal values' positions come out
** is a property of the exact procedure below; callers rely on it.
*/
#include <stdio.h>

#include "../host/tek.h"
#include "../host/tv.h"

static void exchange(double *values, int *position, int a, int b)
{
    double v = values[a];
    values[a] = values[b];
    values[b] = v;
    int p = position[a];
    position[a] = position[b];
    position[b] = p;
}

/* Partitions values[lo..hi] around values[lo]; returns where the pivot ends. */
static int partitionAroundFirst(double *values, int *position, int lo, int hi)
{
    double pivot = values[lo];
    int i = lo;
    int j = hi + 1;
    for (;;) {
        do {
            ++i;
        } while (values[i] < pivot && i < hi);
        do {
            --j;
        } while (values[j] > pivot && j > lo);
        if (i >= j)
            break;
        exchange(values, position, i, j);
    }
    exchange(values, position, lo, j);
    return j;
}

/*
** The two parts beside the pivot are sorted independently, so taking the
** smaller one first changes no result; recursing only into it and looping
** over the larger keeps the stack depth logarithmic even for input that
** is already in descending order.
*/
static void sortWithIndex(double *values, int lo, int hi, int *position)
{
    while (lo < hi) {
        int j = partitionAroundFirst(values, position, lo, hi);
        if (j - lo < hi - j) {
            sortWithIndex(values, lo, j - 1, position);
            lo = j + 1;
        } else {
            sortWithIndex(values, j + 1, hi, position);
            hi = j - 1;
        }
    }
}

static void refuseUsage(void)
{
    char text[200];
    snprintf(text, sizeof text, "Usage: [sorted, index] = %s(vector)", tekFunctionName());
    tekErrMsgTxt(text);
}

/* Releases what the call created so far, then ends it. */
static void refuseOutOfMemory(int slotCount, tvArray plhs[])
{
    for (int s = 0; s < slotCount; ++s) {
        tvDestroyArray(plhs[s]);
        plhs[s] = nullptr;
    }
    tekErrMsgTxt("Out of memory.");
}

TEK_ENTRY void tekFunction(int nlhs, tvArray plhs[], int nrhs, const tvArray prhs[])
{
    if (nrhs != 1)
        refuseUsage();
    const tvArray arg = prhs[0];
    int rows = (int)tvGetM(arg);
    int columns = (int)tvGetN(arg);
    if (rows != 1 && columns != 1)
        tekErrMsgTxt("Input should be a vector, not a matrix!");
    /* Only a full double array holds count doubles behind tvGetPr. */
    if (!tvIsDouble(arg) || tvIsSparse(arg))
        tekErrMsgTxt("Input should be a full double vector!");
    int count = rows * columns;
    int resultRows = rows == 1 ? 1 : count;
    int resultColumns = rows == 1 ? columns : 1;

    /* Slot 1 exists only when two results were asked for. */
    int slotCount = nlhs >= 2 ? 2 : 1;
    for (int s = 0; s < slotCount; ++s)
        plhs[s] = tvCreateDoubleMatrix(resultRows, resultColumns, tvREAL);

    const double *input = tvGetPr(arg);
    double *sorted = tvGetPr(plhs[0]);
    double *index = slotCount == 2 ? tvGetPr(plhs[1]) : nullptr;

    int *position = (int *)tvCalloc(count > 0 ? count : 1, sizeof(int));
    if (!position)
        refuseOutOfMemory(slotCount, plhs);
    for (int k = 0; k < count; ++k) {
        position[k] = k;
        sorted[k] = input[k];
    }
    if (count >= 2)
        sortWithIndex(sorted, 0, count - 1, position);
    if (index) {
        for (int k = 0; k < count; ++k)
            index[k] = (double)(position[k] + 1);
    }
    tvFree(position);
}
