/*
** pushvar - doubles a real double array and, instead of returning it,
** stores it in the base workspace as "<name>_output", <name> being the
** name under which the module was called.
*/
#include <stdio.h>

#include "../host/tek.h"
#include "../host/tv.h"

/*
** 40 bytes hold a name of up to 32 characters with its suffix; a longer
** name is cut to 32 so that the variable still ends in "_output".
*/
static void composeVariableName(char (&name)[40])
{
    snprintf(name, sizeof name, "%.32s_output", tekFunctionName());
}

TEK_ENTRY void tekFunction(int nlhs, tvArray[], int nrhs, const tvArray prhs[])
{
    if (nrhs != 1)
        tekErrMsgTxt("One input arguments required.");
    if (nlhs > 1)
        tekErrMsgTxt("Too many output arguments.");
    const tvArray arg = prhs[0];
    if (!tvIsDouble(arg) || tvIsComplex(arg))
        tekErrMsgTxt("Input must be real double.");
    /* Sparse storage does not hold rows x columns values. */
    if (tvIsSparse(arg))
        tekErrMsgTxt("Input must be full, not sparse.");
    char name[40];
    composeVariableName(name);

    int rows = (int)tvGetM(arg);
    int columns = (int)tvGetN(arg);
    tvArray doubled = tvCreateDoubleMatrix(rows, columns, tvREAL);
    const double *in = tvGetPr(arg);
    double *out = tvGetPr(doubled);
    int count = rows * columns;
    for (int i = 0; i < count; ++i)
        out[i] = 2 * in[i];

    if (tekPutVariable("base", name, doubled) == 1) {
        tvDestroyArray(doubled);
        tekPrintf("Variable %s\n", name);
        tekErrMsgTxt("Could not put variable in the base workspace.\n");
    }
    tekPrintf("\"%s\" is created in the base workspace.\n", name);
    tvDestroyArray(doubled);
}
