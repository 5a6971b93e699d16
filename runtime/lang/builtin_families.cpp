#include "builtin_families.h"

namespace lang {

void registerCoreBuiltins()
{
    static bool done = false;
    if (done) return;
    done = true;
    registerTypeBuiltins();
    registerArrayBuiltins();
    registerMathBuiltins();
    registerReduceBuiltins();
    registerTextBuiltins();
    registerDataBuiltins();
    registerLinalgBuiltins();
    registerSessionBuiltins();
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
}

}  // namespace lang
