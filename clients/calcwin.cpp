/*
** calcwin - has a TARVEK engine plot the fall of an object and compute the
** eigenvalues of A*A', then shows the engine's variable listing and the
** second eigenvalue in message boxes.
*/
#include <windows.h>

#include <stdio.h>

#include "../host/eng.h"
#include "../host/tv.h"

/* Exit code when the engine gave no second eigenvalue to show. */
static const int exitNoEigenvalue = 2;

static const double matrixValues[6] = {1, 2, 3, 4, 5, 6};

static void sendFallPlot(Engine *engine)
{
    engEvalString(engine, "D = .5.*(-9.8).*T.^2;");
    engEvalString(engine, "plot(T,D);");
    engEvalString(engine, "title('Position vs. Time for a falling object');");
    engEvalString(engine, "xlabel('Time (seconds)');");
    engEvalString(engine, "ylabel('Position (meters)');");
}

static tvArray createTimeVector(void)
{
    tvArray times = tvCreateDoubleMatrix_700(1, 10, tvREAL);
    double *values = tvGetPr(times);
    for (int i = 0; i < 10; ++i)
        values[i] = i;
    return times;
}

/* 3 x 2, stored column by column: columns (1, 2, 3) and (4, 5, 6). */
static tvArray createMatrixA(void)
{
    tvArray a = tvCreateDoubleMatrix_700(3, 2, tvREAL);
    double *values = tvGetPr(a);
    for (int i = 0; i < 6; ++i)
        values[i] = matrixValues[i];
    return a;
}

/* Only a double array of at least two elements has a second eigenvalue
   to read; anything else must not be touched. */
static bool holdsSecondEigenvalue(tvArray d)
{
    return d != NULL && tvIsDouble(d) && !tvIsSparse(d) && tvGetNumberOfElements(d) >= 2;
}

static void formatSecondEigenvalue(tvArray d, char *text, size_t size)
{
    const double *re = tvGetPr(d);
    const double *im = tvGetPi(d);
    if (im != NULL)
        snprintf(text, size, "Eigenval 2: %g+%gi", re[1], im[1]);
    else
        snprintf(text, size, "Eigenval 2: %g", re[1]);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Engine *engine = engOpen(NULL);
    if (engine == NULL) {
        MessageBoxA(NULL, "Can't start TARVEK engine", "calcwin", 0);
        return -1;
    }

    tvArray times = createTimeVector();
    engPutVariable(engine, "T", times);
    sendFallPlot(engine);

    tvArray a = createMatrixA();
    engPutVariable(engine, "A", a);
    engEvalString(engine, "d = eig(A*A')");

    /* Zeroed, with a byte beyond the 256 registered ones, so the text stays
       terminated even when the engine fills all 256. */
    char text[257] = {0};
    engOutputBuffer(engine, text, 256);
    engEvalString(engine, "whos");
    MessageBoxA(NULL, text, "TARVEK - whos", 0);

    tvArray d = engGetVariable(engine, "d");
    engClose(engine);

    int exitCode = 0;
    if (holdsSecondEigenvalue(d)) {
        formatSecondEigenvalue(d, text, sizeof text);
        MessageBoxA(NULL, text, "calcwin", 0);
    } else {
        MessageBoxA(NULL, "The engine returned no second eigenvalue in d", "calcwin", 0);
        exitCode = exitNoEigenvalue;
    }

    if (d != NULL)
        tvDestroyArray(d);
    tvDestroyArray(times);
    tvDestroyArray(a);
    return exitCode;
}
