/*
** fallshow - has a TARVEK engine plot the fall of an object with markers
** and label the plot in Traditional Chinese.
*/
#include <windows.h>

#include "../host/eng.h"
#include "../host/tv.h"

/*
** The label commands in Big5 (code page 950), sent byte for byte.  Every
** byte of the Chinese text is written as an escape so that no encoding of
** this source file can change it.
*/
/* title('自由落體的距離與時間關係圖');  36 bytes */
static const char titleCommand[] =
    "title('"
    "\xa6\xdb\xa5\xd1\xb8\xa8\xc5\xe9\xaa\xba\xb6\x5a\xc2\xf7"
    "\xbb\x50\xae\xc9\xb6\xa1\xc3\xf6\xab\x59\xb9\xcf"
    "');";
/* xlabel('時間 (秒)');  20 bytes */
static const char xlabelCommand[] = "xlabel('\xae\xc9\xb6\xa1 (\xac\xed)');";
/* ylabel('距離 (米)');  20 bytes */
static const char ylabelCommand[] = "ylabel('\xb6\x5a\xc2\xf7 (\xa6\xcc)');";

static_assert(sizeof titleCommand - 1 == 36, "title command is 36 Big5 bytes");
static_assert(sizeof xlabelCommand - 1 == 20, "x label command is 20 Big5 bytes");
static_assert(sizeof ylabelCommand - 1 == 20, "y label command is 20 Big5 bytes");

static tvArray createTimeVector(void)
{
    tvArray times = tvCreateDoubleMatrix_700(1, 10, tvREAL);
    double *values = tvGetPr(times);
    for (int i = 0; i < 10; ++i)
        values[i] = i;
    return times;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Engine *engine = engOpen(NULL);
    if (engine == NULL) {
        MessageBoxA(NULL, "Can't start TARVEK engine", "fallshow", 0);
        return -1;
    }

    tvArray times = createTimeVector();
    engPutVariable(engine, "T", times);
    engEvalString(engine, "D = .5.*(-9.8).*T.^2;");
    engEvalString(engine, "plot(T, D, 'o-');");
    engEvalString(engine, titleCommand);
    engEvalString(engine, xlabelCommand);
    engEvalString(engine, ylabelCommand);

    tvDestroyArray(times);
    engClose(engine);
    return 0;
}
