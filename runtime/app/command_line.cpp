#include "command_line.h"

CommandLine parseCommandLine(const std::vector<std::string> &args)
{
    CommandLine c;
    if (args.empty()) return c;
    const std::string &first = args[0];
    if (first == "--engine") {
        c.mode = RunMode::Engine;
        return c;
    }
    if (first == "-h" || first == "--help" || first == "/?") {
        c.mode = RunMode::Usage;
        return c;
    }
    if (first == "-r") {
        if (args.size() < 2) {
            c.mode = RunMode::Usage;
            c.error = "-r needs the commands to run";
            return c;
        }
        c.mode = RunMode::Batch;
        for (size_t k = 1; k < args.size(); ++k) c.text += (k > 1 ? " " : "") + args[k];
        return c;
    }
    if (!first.empty() && first[0] == '-') {
        c.mode = RunMode::Usage;
        c.error = "unknown option " + first;
        return c;
    }
    if (args.size() > 1) {
        c.mode = RunMode::Usage;
        c.error = "give one script file";
        return c;
    }
    c.mode = RunMode::ScriptFile;
    c.text = first;
    return c;
}
