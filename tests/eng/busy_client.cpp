// A client that starts an engine, says which process it is, and sets it
// to a command that never ends: the test kills this client mid-command
// and looks for the engine.
#include <cstdio>

#include "engine_probe.h"

int main()
{
    Engine *engine = engOpen(nullptr);
    if (!engine)
        return 1;
    const auto children = engtest::engineChildren();
    if (children.size() != 1)
        return 2;
    std::printf("%lu\n", static_cast<unsigned long>(children[0]));
    std::fflush(stdout);
    engEvalString(engine, "while true; end");
    return 0;
}
