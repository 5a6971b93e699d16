/*
** gapmid - the median of a vector, or of each column of a matrix, with
** NaN values left out.  Prints how many values took part in each median.
*/
#include <stdio.h>

#include <algorithm>
#include <limits>

#include "../host/tek.h"
#include "../host/tv.h"

/* Ends the call with "<name><what>", cut to the 100-character buffer. */
static void refuseNamed(const char *what)
{
    char text[100];
    snprintf(text, sizeof text, "%s%s", tekFunctionName(), what);
    tekErrMsgTxt(text);
}

/*
** Copies the values that are not NaN to the front of the buffer, in their
** order; returns how many.  The front is what exchanging each valid value
** forward gives, in one pass instead of a copy and a pass.
*/
static int copyValid(const double *values, int count, double *buffer)
{
    int w = 0;
    for (int i = 0; i < count; ++i) {
        if (!tvIsNaN(values[i]))
            buffer[w++] = values[i];
    }
    return w;
}

/*
** The median needs only the one or two middle order statistics, and those
** are the same values whichever method orders the buffer, so a selection
** stands in for a full sort: the identical result in linear time.
*/
static double middleOfValid(double *buffer, int v)
{
    if (v == 0)
        return std::numeric_limits<double>::quiet_NaN();
    int upper = v / 2;
    std::nth_element(buffer, buffer + upper, buffer + v);
    if (v % 2 == 1)
        return buffer[upper];
    double lower = *std::max_element(buffer, buffer + upper);
    return (lower + buffer[upper]) * 0.5;
}

/* buffer: scratch of at least count doubles; the values stay untouched. */
static double medianIgnoringNaN(const double *values, int count, double *buffer)
{
    int v = copyValid(values, count, buffer);
    tekPrintf("validCount=%d\n", v);
    return middleOfValid(buffer, v);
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
    double *buffer = (double *)tvCalloc(runLength > 0 ? runLength : 1, sizeof(double));
    if (!buffer)
        tekErrMsgTxt("Out of memory.");
    plhs[0] = tvCreateDoubleMatrix(1, vector ? 1 : columns, tvREAL);
    double *median = tvGetPr(plhs[0]);
    if (vector) {
        median[0] = medianIgnoringNaN(values, runLength, buffer);
    } else {
        for (int c = 0; c < columns; ++c)
            median[c] = medianIgnoringNaN(values + (size_t)c * rows, rows, buffer);
    }
    tvFree(buffer);
}
