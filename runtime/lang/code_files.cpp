/*
 * Turns code on disk into parsed trees and finds the file behind a name. findCodeFile yields a
 * path; CodeFileCache::load takes a path and hands back the tree it holds while the file's time
 * stamp is unchanged, or reads and parses the file again. Trees that are replaced or cleared move
 * to retired_ instead of being freed, since calls may still be running in them, and both events
 * take a new binding generation. helpText works on the raw text and needs no parse.
 */
#include "code_files.h"

#include <fstream>
#include <sstream>

#include "builtins.h"
#include "error.h"
#include "parser.h"
#include "search_path.h"

namespace lang {

namespace fs = std::filesystem;

// The pointer belongs to this CodeFile, so it is good only while the file's tree is alive.
const FunctionDef *CodeFile::function(std::string_view n) const
{
    for (const auto &f : program.functions)
        if (f->name == n) return f.get();
    return nullptr;
}

std::string CodeFile::placeName(const FunctionDef *f) const
{
    if (!f) return name;
    // Text typed at the command line has no file name to put in front, so its functions go by
    // their own name.
    if (f == mainFunction() || name.empty()) return f->name;
    return name + ">" + f->name;
}

std::shared_ptr<CodeFile> parseCodeFile(const std::string &path, std::string_view text,
                                        const CommandWordTest &isCommandWord)
{
    auto file = std::make_shared<CodeFile>();
    file->path = path;
    if (!path.empty()) file->name = fs::path(path).stem().string();
    std::string origin = path.empty() ? "" : fs::path(path).filename().string();
    try {
        file->program = parseProgram(text, isCommandWord, origin);
    } catch (const Error &e) {
        raise(errid::kParse, e.what());
    }
    return file;
}

// One in the current folder is named by its full path, so that where an
// error says it happened does not depend on the folder later.
std::string findCodeFile(std::string_view name, const std::vector<std::string> &folders)
{
    std::string file = std::string(name) + ".tks";
    std::string path = findOnPath(name, ".tks", folders);
    // The bare file name coming back means the match is in the current folder; a match elsewhere,
    // or "" for none, is returned as it is.
    if (path != file) return path;
    std::error_code ec;
    fs::path full = fs::absolute(file, ec);
    return ec ? file : full.string();
}

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) raise("Cannot open the file '" + path + "'.");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string trimmed(const std::string &line)
{
    // The file is read in binary, so a CRLF line still ends in a carriage return here.
    size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = line.find_last_not_of(" \t\r");
    return line.substr(a, b - a + 1);
}

}  // namespace

std::string helpText(const std::string &path)
{
    std::istringstream in(readFile(path));
    std::string line, help;
    bool started = false;
    while (std::getline(in, line)) {
        std::string t = trimmed(line);
        if (!started && t.empty()) continue;
        // The word must not run on into a letter or digit: "function y = f(x)" and a bare
        // "function" match, "functional = 1" does not. Only one such line is passed over, and only
        // before the first comment; a later one ends the block.
        if (!started && t.rfind("function", 0) == 0 && (t.size() == 8 || !std::isalnum(static_cast<unsigned char>(t[8])))) {
            started = true;
            continue;
        }
        if (!t.empty() && t[0] == '%') {
            started = true;
            std::string body = t.substr(1);
            help += body + "\n";
            continue;
        }
        break;
    }
    return help;
}

std::shared_ptr<const CodeFile> CodeFileCache::load(const std::string &path, const CommandWordTest &isCommandWord)
{
    std::error_code ec;
    fs::file_time_type stamp = fs::last_write_time(path, ec);
    auto it = files_.find(path);
    if (it != files_.end() && !ec && it->second->stamp == stamp) return it->second;
    // Reading and parsing come before any change to the cache, so a file that fails to parse
    // raises and leaves the earlier tree in place. An unreadable time stamp also leads here.
    std::shared_ptr<CodeFile> file = parseCodeFile(path, readFile(path), isCommandWord);
    file->stamp = stamp;
    if (it != files_.end()) {
        retired_.push_back(std::move(it->second));
        it->second = file;
        // Calls resolved into the old tree must look again.
        newBindingGeneration();
    } else {
        files_.emplace(path, file);
    }
    return file;
}

void CodeFileCache::clear()
{
    for (auto &[path, file] : files_) retired_.push_back(std::move(file));
    files_.clear();
    newBindingGeneration();
}

}  // namespace lang
