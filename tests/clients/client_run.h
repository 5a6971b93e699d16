// Runs an engine client under observation: standard input from a text,
// standard output and error captured, every message box the client shows
// read and closed with OK, and a deadline after which it is killed.
#ifndef TARVEK_TESTS_CLIENT_RUN_H
#define TARVEK_TESTS_CLIENT_RUN_H

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace clienttest {

struct MessageBoxSeen {
    std::string title;
    std::string text;
    // Processes descended from the client alive while the box was open:
    // an engine still running shows here.
    int liveDescendants = 0;
};

struct ClientLaunch {
    std::string program = {};  // Windows path of the executable
    std::string folder = {};   // working folder of the client
    std::string input = {};    // everything its standard input will hold
    // Variables added to the environment the client inherits.
    std::vector<std::pair<std::string, std::string>> environment = {};
    DWORD timeoutMs = 60000;
};

struct ClientRun {
    bool started = false;
    bool finished = false;  // false: the deadline passed and it was killed
    DWORD exitCode = 0;
    std::string out;
    std::string err;
    std::vector<MessageBoxSeen> boxes;
    // Processes the client started, directly or not, that were still alive
    // once it ended (they are killed, so that no test leaves an engine behind).
    int leftoverChildren = 0;
};

ClientRun runClient(const ClientLaunch &launch);

// Standard output text with the console's CR LF line ends turned into LF.
std::string withUnixLineEnds(const std::string &text);

}  // namespace clienttest

#endif
