#include "command_history.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {

constexpr const char *kFileName = ".tarvek_history";

// Under Wine the user's home is the Unix one, which outlives the Wine
// prefix; Wine names it in NT form, \??\Z:\home\me.
std::filesystem::path unixHome()
{
    const char *home = std::getenv("WINEHOMEDIR");
    if (!home) return {};
    std::string_view path(home);
    if (path.starts_with("\\??\\")) path.remove_prefix(4);
    return std::filesystem::path(std::string(path));
}

}  // namespace

std::filesystem::path historyFile()
{
    if (const char *chosen = std::getenv("TARVEK_HISTORY")) return chosen;
    std::filesystem::path home = unixHome();
    if (home.empty()) {
        const char *profile = std::getenv("USERPROFILE");
        if (!profile || !*profile) return {};
        home = profile;
    }
    return home / kFileName;
}

CommandHistory::CommandHistory(std::filesystem::path file) : file_(std::move(file))
{
    if (!file_.empty()) load();
}

// The file grows by appending; once it holds twice the lines kept, it is
// written again with the newest only, so that it stays small without a
// rewrite at every start.
void CommandHistory::load()
{
    std::ifstream in(file_, std::ios::binary);
    std::string line;
    size_t read = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        ++read;
    }
    if (lines_.size() > kMaxLines) lines_.erase(lines_.begin(), lines_.end() - kMaxLines);
    if (read > 2 * kMaxLines && !rewrite()) reportFailure();
}

bool CommandHistory::rewrite() const
{
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    for (const std::string &line : lines_) out << line << '\n';
    return static_cast<bool>(out.flush());
}

bool CommandHistory::append(const std::string &line) const
{
    std::ofstream out(file_, std::ios::binary | std::ios::app);
    out << line << '\n';
    return static_cast<bool>(out.flush());
}

void CommandHistory::add(const std::string &line)
{
    if (line.find_first_not_of(" \t") == std::string::npos) return;
    if (!lines_.empty() && lines_.back() == line) return;
    lines_.push_back(line);
    if (lines_.size() > kMaxLines) lines_.erase(lines_.begin());
    if (!file_.empty() && !append(line)) reportFailure();
}

void CommandHistory::reportFailure()
{
    if (reportedFailure_) return;
    reportedFailure_ = true;
    std::fflush(stdout);
    std::fprintf(stderr, "tarvek: cannot write the command history to '%s'; this session's commands will not be kept.\n",
                 file_.string().c_str());
    std::fflush(stderr);
}
