// onedouble: twice a real double scalar.
#include "host/tek.h"

TEK_ENTRY void tekFunction(int nlhs, tvArray plhs[], int nrhs, const tvArray prhs[])
{
    if (nrhs != 1)
        tekErrMsgTxt("One input required.");
    if (nlhs > 1)
        tekErrMsgTxt("Too many output arguments");
    const tvArray input = prhs[0];
    if (tvGetM(input) != 1 || tvGetN(input) != 1)
        tekErrMsgTxt("Input must be a scalar.");
    if (tvIsComplex(input))
        tekErrMsgTxt("Input must be noncomplex.");
    if (!tvIsDouble(input))
        tekErrMsgTxt("Input must be a double.");
    // A sparse scalar may store no value at all: its first stored slot is
    // not necessarily the element.
    if (tvIsSparse(input))
        tekErrMsgTxt("Input must be a full (not sparse) double.");

    int rows = static_cast<int>(tvGetM(input));
    int columns = static_cast<int>(tvGetN(input));
    plhs[0] = tvCreateDoubleMatrix(rows, columns, tvREAL);
    tvGetPr(plhs[0])[0] = 2.0 * tvGetPr(input)[0];
}
