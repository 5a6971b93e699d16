/*
 * Fills the registry of built-in functions by calling one registration function per family, then
 * adds the descriptions that the help text and the reference print. Last it reserves the command
 * form of two names that figure code may register. The work runs once per process, and later calls
 * return at once.
 */
#include "builtin_families.h"

#include "builtin_reference.h"

#include "builtins.h"

namespace lang {

void registerCoreBuiltins()
{
    // Set before the families run, so even a call made from inside one of them would return
    // instead of starting over.
    static bool done = false;
    if (done) return;
    done = true;
    // Where two families register the same name, the later call wins.
    registerTypeBuiltins();
    registerArrayBuiltins();
    registerMathBuiltins();
    registerReduceBuiltins();
    registerTextBuiltins();
    registerErrorBuiltins();
    registerFunctionBuiltins();
    registerDataBuiltins();
    registerLinalgBuiltins();
    registerSessionBuiltins();
    registerPathBuiltins();
    registerFileBuiltins();
    registerFolderBuiltins();
    registerDelimitedBuiltins();
    registerSaveLoadBuiltins();
    registerSetBuiltins();
    registerStatsBuiltins();
    registerNumericalBuiltins();
    registerFactorBuiltins();
    registerRearrangeBuiltins();
    registerStringBuiltins();
    registerRegexpBuiltins();
    registerNumberTextBuiltins();
    registerLimitBuiltins();
    registerRandomBuiltins();
    registerTimeBuiltins();
    registerConsoleBuiltins();
    registerGridBuiltins();
    registerIntegerBuiltins();
    registerSolverBuiltins();
    registerIntegrationBuiltins();
    registerCellBuiltins();
    registerCharBuiltins();
    registerScanBuiltins();
    registerTextPieceBuiltins();
    describeCoreBuiltins();
    // The figure built-ins' commands, which a session has whether or not
    // the figures are linked in.
    reserveCommandSyntax("hold");
    // Reserving leaves an existing entry alone, so a real registration made before this point
    // survives.
    reserveCommandSyntax("close");
}

}  // namespace lang
