// What the host program was asked to do.
#ifndef TARVEK_APP_COMMAND_LINE_H
#define TARVEK_APP_COMMAND_LINE_H

#include <string>
#include <vector>

enum class RunMode { CommandWindow, Batch, ScriptFile, Engine, ModuleHost, Usage };

struct CommandLine {
    RunMode mode = RunMode::CommandWindow;
    std::string text;   // the commands of -r, or the script file
    std::string error;  // set when the arguments make no sense
    std::vector<std::string> isolated;  // modules to run out of process (--isolate A,B)
};

CommandLine parseCommandLine(const std::vector<std::string> &args);

#endif
