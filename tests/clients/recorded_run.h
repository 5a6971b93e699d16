// A client run against the real engine with the recorder in between: the
// client and its libraries are copied into a folder of their own with the
// recorder as the host program beside them.
#ifndef TARVEK_TESTS_RECORDED_RUN_H
#define TARVEK_TESTS_RECORDED_RUN_H

#include <string>
#include <vector>

#include "client_run.h"
#include "scratch_folder.h"

namespace clienttest {

struct RecordedLaunch {
    std::string client = {};         // "askrun", "calcwin", ...
    std::string input = {};          // standard input
    std::string workingFolder = {};  // empty: the client's own folder
    std::string setup = {};          // engine commands before the client's first
    std::string beforeGet = {};      // engine commands before each variable fetch
    std::string finish = {};         // engine commands once the client closes it
};

struct RecordedRun {
    ClientRun run;
    std::vector<std::string> transcript;
};

RecordedRun runRecorded(const ScratchFolder &folder, const RecordedLaunch &launch);

// The time vector as the transcript shows it: one row of 0 to 9.
extern const char *const kTimeVectorEntry;

}  // namespace clienttest

#endif
