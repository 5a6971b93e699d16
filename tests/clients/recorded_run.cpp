/*
 * Builds a folder in which the client finds the recorder under the host program's name, runs the
 * client there and returns the run with the parsed transcript. Settings reach the recorder through
 * the client's environment.
 */
#include "recorded_run.h"

#include "transcript.h"

namespace clienttest {

const char *const kTimeVectorEntry = "put T double 1x10 0 1 2 3 4 5 6 7 8 9";

RecordedRun runRecorded(const ScratchFolder &folder, const RecordedLaunch &launch)
{
    const auto bin = binFolder();
    const std::string exe = launch.client + ".exe";
    for (const char *file : {exe.c_str(), "libeng.dll", "libtv.dll"})
        folder.copyIn(bin / file);
    // Only the copy takes the name tarvek.exe; the real engine stays in the bin folder, and its
    // full path is passed in TARVEK_RECORDER_ENGINE.
    std::filesystem::copy_file(bin / "engine_recorder.exe", folder.path() / "tarvek.exe",
                               std::filesystem::copy_options::overwrite_existing);
    const auto transcript = folder.path() / "transcript.txt";

    ClientLaunch client;
    client.program = (folder.path() / exe).string();
    client.folder = launch.workingFolder.empty() ? folder.path().string() : launch.workingFolder;
    client.input = launch.input;
    client.environment = {{"TARVEK_RECORDER_ENGINE", (bin / "tarvek.exe").string()},
                          {"TARVEK_RECORDER_TRANSCRIPT", transcript.string()},
                          {"TARVEK_RECORDER_SETUP", launch.setup},
                          {"TARVEK_RECORDER_BEFORE_GET", launch.beforeGet},
                          {"TARVEK_RECORDER_FINISH", launch.finish}};
    RecordedRun recorded;
    recorded.run = runClient(client);
    // The recorder appends, so a second run in the same folder would return the requests of both.
    recorded.transcript = parseTranscript(folder.read("transcript.txt"));
    return recorded;
}

}  // namespace clienttest
