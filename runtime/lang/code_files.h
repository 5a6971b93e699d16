// Files of code on the search path: a function file (NAME.tks whose first
// statement is `function`) or a script, with the local functions after
// its code.  Function files are parsed once and parsed again when they
// change; a script's code is parsed for each run, since its names take
// their places in whatever workspace runs it.
#ifndef TARVEK_LANG_CODE_FILES_H
#define TARVEK_LANG_CODE_FILES_H

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "lexer.h"

namespace lang {

struct CodeFile : std::enable_shared_from_this<CodeFile> {
    std::string path;  // empty for text typed at the command line
    std::string name;  // the file's name without folder and extension
    Program program;
    std::filesystem::file_time_type stamp;

    // The file's main function, or null for a script.
    const FunctionDef *mainFunction() const
    {
        return program.isFunctionFile && !program.functions.empty() ? program.functions[0].get() : nullptr;
    }
    // A function of the file by name (the main one included); null when none.
    const FunctionDef *function(std::string_view name) const;
    // "sqr" for the main function, "sqr>helper" for a local one.
    std::string placeName(const FunctionDef *f) const;
};

// Parses a text as a file's code; throws the parse error, which names the
// file (by its name and extension) when there is one.
std::shared_ptr<CodeFile> parseCodeFile(const std::string &path, std::string_view text,
                                        const CommandWordTest &isCommandWord);

// NAME.tks in the current folder, then in each folder in turn; "" when none.
std::string findCodeFile(std::string_view name, const std::vector<std::string> &folders);

// The comment block that documents a file: the lines of comments under
// its `function` line, or a script's first comments.
std::string helpText(const std::string &path);

class CodeFileCache {
public:
    // The parsed file, parsed again when it changed on disk since.  A file
    // parsed again leaves the old tree alive until release(), since calls
    // into it may still be running.
    std::shared_ptr<const CodeFile> load(const std::string &path, const CommandWordTest &isCommandWord);
    void clear();
    // Drops the trees of files that were parsed again; nothing of theirs
    // may be running.
    void release() { retired_.clear(); }

private:
    std::map<std::string, std::shared_ptr<const CodeFile>, std::less<>> files_;
    std::vector<std::shared_ptr<const CodeFile>> retired_;
};

}  // namespace lang

#endif
