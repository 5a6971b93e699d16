// alldouble: twice every element of a double array, as a complex array.
#include "host/tek.h"

static void doubleValues(double *out, const double *in, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = 2.0 * in[i];
}

TEK_ENTRY void tekFunction(int nlhs, tvArray plhs[], int nrhs, const tvArray prhs[])
{
    if (nrhs != 1)
        tekErrMsgTxt("One input required.");
    if (nlhs > 1)
        tekErrMsgTxt("Too many output arguments");
    const tvArray input = prhs[0];
    if (!tvIsDouble(input))
        tekErrMsgTxt("Input must be a double.");
    // Sparse storage holds only the stored values, not rows x columns.
    if (tvIsSparse(input))
        tekErrMsgTxt("Input must be a full (not sparse) double.");

    int rows = static_cast<int>(tvGetM(input));
    int columns = static_cast<int>(tvGetN(input));
    int count = rows * columns;
    plhs[0] = tvCreateDoubleMatrix(rows, columns, tvCOMPLEX);
    doubleValues(tvGetPr(plhs[0]), tvGetPr(input), count);
    if (tvIsComplex(input))
        doubleValues(tvGetPi(plhs[0]), tvGetPi(input), count);
}
