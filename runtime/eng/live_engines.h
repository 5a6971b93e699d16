// The handles engOpen gave out and engClose has not taken back.  Every
// operation asks here first, so a closed, freed or made-up handle is
// answered with the operation's failure value instead of being followed.
#ifndef TARVEK_ENG_LIVE_ENGINES_H
#define TARVEK_ENG_LIVE_ENGINES_H

struct engine_tag;

namespace eng {

void addLiveEngine(const engine_tag *engine);
// True when the handle was live; it is not any more.
bool removeLiveEngine(const engine_tag *engine);
bool isLiveEngine(const engine_tag *engine);

}  // namespace eng

#endif
