#include "live_engines.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace eng {
namespace {

// A program drives a handful of engines at most: a short list searched
// in order costs nothing beside one message to an engine.  The lock is a
// slim one, which needs no set-up and so no order of static constructors.
struct LiveEngines {
    SRWLOCK lock = SRWLOCK_INIT;
    std::vector<const engine_tag *> handles;
};

LiveEngines &liveEngines()
{
    static LiveEngines table;
    return table;
}

class Held {
public:
    Held() : table_(liveEngines()) { AcquireSRWLockExclusive(&table_.lock); }
    ~Held() { ReleaseSRWLockExclusive(&table_.lock); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    std::vector<const engine_tag *> &handles() { return table_.handles; }

private:
    LiveEngines &table_;
};

}  // namespace

void addLiveEngine(const engine_tag *engine)
{
    Held t;
    t.handles().push_back(engine);
}

bool removeLiveEngine(const engine_tag *engine)
{
    Held t;
    auto &h = t.handles();
    const auto it = std::find(h.begin(), h.end(), engine);
    if (it == h.end())
        return false;
    h.erase(it);
    return true;
}

bool isLiveEngine(const engine_tag *engine)
{
    Held t;
    return std::ranges::find(t.handles(), engine) != t.handles().end();
}

}  // namespace eng
