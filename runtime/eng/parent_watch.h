// An engine serves the one program that started it and has no use once
// that program is gone, whatever it is doing at the time: a command that
// never ends must not keep it running with no one to answer.
#ifndef TARVEK_ENG_PARENT_WATCH_H
#define TARVEK_ENG_PARENT_WATCH_H

namespace eng {

// Ends this process as soon as the process that started it ends (at once
// when that one is gone already).  False when the watch could not start.
bool endWithParent();

}  // namespace eng

#endif
