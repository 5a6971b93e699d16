/*
** plainmid - prints every element of its argument with its 0-based
** position and returns zeros of the argument's shape.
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

    /* Created and left as it is: all zeros. */
    plhs[0] = tvCreateDoubleMatrix(rows, columns, tvREAL);
    int count = rows * columns;
    for (int i = 0; i < count; ++i)
        tekPrintf("input[%d]=%f\n", i, values[i]);
}
