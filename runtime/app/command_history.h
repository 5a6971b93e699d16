// The lines typed at the prompt, kept from one session to the next in a
// file under the user's home (TARVEK_HISTORY names another file; set empty,
// it keeps none).
#ifndef TARVEK_APP_COMMAND_HISTORY_H
#define TARVEK_APP_COMMAND_HISTORY_H

#include <filesystem>
#include <string>
#include <vector>

class CommandHistory {
public:
    // The newest lines the file holds, at most kMaxLines of them; an empty
    // path keeps the history of this session only.
    explicit CommandHistory(std::filesystem::path file);

    // Oldest first.
    const std::vector<std::string> &lines() const { return lines_; }
    // Adds a typed line and appends it to the file; blank lines and a
    // repeat of the line before are not kept.  When the file cannot be
    // written, standard error says so once.
    void add(const std::string &line);

    static constexpr size_t kMaxLines = 2000;

private:
    std::filesystem::path file_;
    std::vector<std::string> lines_;
    bool reportedFailure_ = false;

    void load();
    bool rewrite() const;
    bool append(const std::string &line) const;
    void reportFailure();
};

// Where the history lives unless TARVEK_HISTORY says otherwise.
std::filesystem::path historyFile();

#endif
