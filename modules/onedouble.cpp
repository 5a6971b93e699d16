// onedouble: twice a real double scalar.
#include "host/tek.h"

TEK_ENTRY void tekFunction(int nlhs, tvArray plhs[], int nrhs, const tvArray prhs[])
{
    if (nrhs != 1)
        tekErrMsgTxt("One input required.");
    if (nlhs > 1)
        tekErrMsgTxt("Too many output arguments");
    const tvArray input = prhs[0];
    tvSize rows = tvGetM(input);
    tvSize columns = tvGetN(input);
    if (rows != 1 || columns != 1)
        tekErrMsgTxt("Input must be a scalar.");
    if (tvIsComplex(input))
        tekErrMsgTxt("Input must be noncomplex.");
    if (!tvIsDouble(input))
        tekErrMsgTxt("Input must be a double.");
    // A sparse scalar may store no value at all: its first stored slot is
    // not necessarily the element.
    if (tvIsSparse(input))
        tekErrMsgTxt("Input must be a full (not sparse) double.");

    plhs[0] = tvCreateDoubleMatrix(static_cast<int>(rows), static_cast<int>(columns), tvREAL);
    tvGetPr(plhs[0])[0] = 2.0 * tvGetPr(input)[0];
}
