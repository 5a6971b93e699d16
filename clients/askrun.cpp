/*
** askrun - plots the fall of an object in a TARVEK engine, then evaluates
** commands typed by the user until one of them creates a variable X, and
** reports X's class.
*/
#include <stdio.h>

#include "../host/eng.h"
#include "../host/tv.h"

/* Exit code when standard input ends before any command created X. */
static const int exitInputEnded = 2;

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

static void printQuestion(void)
{
    printf("Enter a TARVEK command to evaluate.  This command should\n");
    printf("create a variable X.  This program will then determine\n");
    printf("what kind of variable you created.\n");
    printf("For example: X = 1:5\n");
    printf(">> ");
}

/*
** Asks until the engine holds X.  Returns X, or null when standard input
** ended first: a line that was never read is never sent, and the question
** is not repeated into a closed input.
*/
static tvArray askForX(Engine *engine, const char *outputBuffer)
{
    char line[256];
    for (;;) {
        printQuestion();
        /* The prompt must be out before the wait, also when output is a pipe. */
        fflush(stdout);
        if (fgets(line, 256, stdin) == NULL)
            return NULL;
        engEvalString(engine, line);
        printf("%s", outputBuffer);
        printf("\nRetrieving X...\n");
        tvArray result = engGetVariable(engine, "X");
        if (result != NULL)
            return result;
        printf("Oops! You didn't create a variable X.\n\n");
    }
}

int main(void)
{
    Engine *engine = engOpen("");
    if (engine == NULL) {
        fprintf(stderr, "\nCan't start TARVEK engine\n");
        return 1;
    }

    tvArray times = createTimeVector();
    engPutVariable(engine, "T", times);
    sendFallPlot(engine);

    printf("Hit return to continue\n\n");
    fflush(stdout);
    /* At end of input there is nothing to wait for; the question loop
       below then stops at its first read. */
    fgetc(stdin);

    printf("Done for Part I.\n");
    tvDestroyArray(times);
    engEvalString(engine, "close;");

    /* Zeroed, with a byte beyond the 256 registered ones, so the text stays
       terminated even when the engine fills all 256. */
    char outputBuffer[257] = {0};
    engOutputBuffer(engine, outputBuffer, 256);

    tvArray result = askForX(engine, outputBuffer);
    if (result == NULL) {
        fprintf(stderr, "\nInput ended before a variable X was created\n");
        engClose(engine);
        return exitInputEnded;
    }

    printf("X is class %s\t\n", tvGetClassName(result));
    printf("Done!\n");

    tvDestroyArray(result);
    engClose(engine);
    return 0;
}
