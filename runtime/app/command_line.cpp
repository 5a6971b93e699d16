/*
 * Turns the program's arguments into one CommandLine: leading --isolate pairs are taken off first,
 * then the first argument left picks the mode. Arguments that make no sense end in RunMode::Usage
 * with an error text, while a request for help gives the same mode with the error empty.
 */
#include "command_line.h"

namespace {

// The names of "--isolate A,B"; false when there are none.
bool splitNames(const std::string &list, std::vector<std::string> &names)
{
    size_t start = 0;
    for (;;) {
        const size_t end = list.find(',', start);
        std::string name = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty piece fails the whole list: "A,,B" stops at its second piece and "A," at the
        // end, with A already in names.
        if (name.empty()) return false;
        names.push_back(std::move(name));
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// Leading options that go with any mode; the index of the first other argument.
size_t takeOptions(const std::vector<std::string> &args, CommandLine &c)
{
    size_t k = 0;
    while (k < args.size() && args[k] == "--isolate") {
        if (k + 1 >= args.size() || !splitNames(args[k + 1], c.isolated)) {
            c.mode = RunMode::Usage;
            c.error = "--isolate needs module names: --isolate NAME[,NAME...]";
            return args.size();
        }
        // Steps over the option and its list, so a repeated --isolate adds to the names gathered
        // before.
        k += 2;
    }
    return k;
}

CommandLine parseMode(const std::vector<std::string> &args, CommandLine c)
{
    if (args.empty()) return c;
    const std::string &first = args[0];
    if (first == "--engine") {
        c.mode = RunMode::Engine;
        return c;
    }
    if (first == "--module-host") {
        c.mode = RunMode::ModuleHost;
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
        // Everything after -r is command text, even words with a dash: -r x = 1 gives "x = 1".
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

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string> &args)
{
    CommandLine c;
    const size_t first = takeOptions(args, c);
    // The mode starts as CommandWindow, so Usage here means takeOptions failed.
    if (c.mode == RunMode::Usage) return c;
    return parseMode(std::vector<std::string>(args.begin() + static_cast<long>(first), args.end()), std::move(c));
}
