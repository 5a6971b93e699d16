/*
** gapmean - the mean of a vector, or of each column of a matrix, with NaN
** values left out.  A vector or column with no other value gives NaN.
*/
#include <stdio.h>

#include "../host/tek.h"
#include "../host/tv.h"

/* Ends the call with "<name><what>", cut to the 100-character buffer. */
static void refuseNamed(const char *what)
{
    char text[100];
    snprintf(text, sizeof text, "%s%s", tekFunctionName(), what);
    tekErrMsgTxt(text);
}

/* With no valid value this is 0/0, NaN, on purpose. */
static double meanIgnoringNaN(const double *values, int count)
{
    double sum = 0.0;
    int k = 0;
    for (int i = 0; i < count; ++i) {
        if (!tvIsNaN(values[i])) {
            sum += values[i];
            ++k;
        }
    }
    return sum / k;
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

    plhs[0] = tvCreateDoubleMatrix(1, vector ? 1 : columns, tvREAL);
    double *mean = tvGetPr(plhs[0]);
    if (vector) {
        mean[0] = meanIgnoringNaN(values, rows * columns);
    } else {
        for (int c = 0; c < columns; ++c)
            mean[c] = meanIgnoringNaN(values + (size_t)c * rows, rows);
    }
}
