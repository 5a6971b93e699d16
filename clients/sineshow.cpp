/*
** sineshow - moves a TARVEK engine to this program's working folder, runs
** the plotSine script it expects there and shows the engine's variable
** listing in a message box.
*/
#include <windows.h>

#include <direct.h>

#include "../host/eng.h"
#include "../host/tv.h"

/* Exit code when the working folder cannot be read into the buffer. */
static const int exitFolderTooLong = 2;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Engine *engine = engOpen(NULL);
    if (engine == NULL) {
        MessageBoxA(NULL, "Can't start TARVEK engine", "sineshow", 0);
        return -1;
    }

    /* Holds the folder first and the engine's printed text afterwards. */
    char buffer[256];
    if (_getcwd(buffer, 256) == NULL) {
        /* Nothing was read: sending the buffer would send garbage. */
        MessageBoxA(NULL, "Can't read the working folder into 256 bytes", "sineshow", 0);
        engClose(engine);
        return exitFolderTooLong;
    }

    tvArray folder = tvCreateString(buffer);
    engPutVariable(engine, "appDir", folder);
    engEvalString(engine, "cd(appDir)");
    engEvalString(engine, "plotSine");

    engOutputBuffer(engine, buffer, 256);
    engEvalString(engine, "whos");
    MessageBoxA(NULL, buffer, "TARVEK - whos", 0);

    engClose(engine);
    tvDestroyArray(folder);
    return 0;
}
