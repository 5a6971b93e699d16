// The search path: addpath, rmpath, path, genpath.  The current folder is
// searched before every folder of the path; the folders added come before
// those the program started with (TARVEK_PATH, then its own folder).
#include <algorithm>
#include <filesystem>

#include "builtin_families.h"
#include "builtins.h"
#include "interpreter.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Used for both splitting and joining, so text from path can be passed back to it.
constexpr char kSeparator = ';';

// Empty parts are dropped, so "a;;b;" gives a and b. After a final separator start equals the
// size, which substr still accepts, and the loop ends there.
std::vector<std::string> splitFolders(const std::string &list)
{
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(kSeparator, start);
        std::string part = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) folders.push_back(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return folders;
}

std::string joinFolders(const std::vector<std::string> &folders)
{
    std::string text;
    for (const std::string &f : folders) text += (text.empty() ? "" : std::string(1, kSeparator)) + f;
    return text;
}

// The path changed: names resolved under the old one must look again.
void pathChanged() { newBindingGeneration(); }

Results addpath(Context &ctx, Args &args, int nargout)
{
    if (args.empty()) raise("addpath: not enough arguments.");
    Interpreter &in = ctx.interpreter();
    // A reference to the interpreter's own list, so the edits below act on the live path.
    std::vector<std::string> &path = in.searchPath();
    // The old path must be turned into text before the edits, since path is changed in place.
    Value old = Value::string(joinFolders(path));
    bool atEnd = false;
    std::vector<std::string> added;
    // Options may stand anywhere among the folders. The last one given decides for all the folders
    // of the call.
    for (size_t k = 0; k < args.size(); ++k) {
        std::string a = argText(args, k, "addpath");
        if (a == "-end" || a == "-END") atEnd = true;
        else if (a == "-begin" || a == "-BEGIN") atEnd = false;
        else
            for (std::string &f : splitFolders(a)) added.push_back(std::move(f));
    }
    // With an error code is_directory reports false on failure instead of throwing, so an
    // unreadable name gets the same warning as a missing one.
    std::error_code ec;
    auto notFolder = [&](const std::string &f) {
        if (std::filesystem::is_directory(f, ec)) return false;
        ctx.warn("addpath: '" + f + "' is not a folder; it is not added.");
        return true;
    };
    // Names that are not folders are dropped before the path is touched, so an entry already there
    // under such a name keeps its place.
    added.erase(std::remove_if(added.begin(), added.end(), notFolder), added.end());
    // A folder already on the path is moved, not repeated: adding B to A;B;C gives B;A;C. Names
    // are compared as exact text, so two spellings of one folder count as different.
    for (const std::string &f : added) path.erase(std::remove(path.begin(), path.end(), f), path.end());
    // The new folders go in as one block and keep the order in which they were given.
    path.insert(atEnd ? path.end() : path.begin(), added.begin(), added.end());
    pathChanged();
    if (nargout > 0) return {old};
    return {};
}

Results rmpath(Context &ctx, Args &args, int)
{
    if (args.empty()) raise("rmpath: not enough arguments.");
    std::vector<std::string> &path = ctx.interpreter().searchPath();
    for (size_t k = 0; k < args.size(); ++k) {
        for (const std::string &f : splitFolders(argText(args, k, "rmpath"))) {
            // Only the first match is erased. A missing folder gives a warning and the remaining
            // arguments are still handled.
            auto it = std::find(path.begin(), path.end(), f);
            if (it == path.end()) ctx.warn("rmpath: '" + f + "' is not on the path.");
            else path.erase(it);
        }
    }
    pathChanged();
    return {};
}

// path: shows it; p = path gives it as text; path(P) sets it.
Results pathCall(Context &ctx, Args &args, int nargout)
{
    checkArgCount(args, 0, 2, "path");
    std::vector<std::string> &path = ctx.interpreter().searchPath();
    if (!args.empty()) {
        // The new list is built in full before it replaces the path, so an error in a later
        // argument leaves the old path whole. Unlike addpath, this doesn't check that the folders
        // exist.
        std::vector<std::string> folders;
        for (size_t k = 0; k < args.size(); ++k)
            for (std::string &f : splitFolders(argText(args, k, "path"))) folders.push_back(std::move(f));
        path = std::move(folders);
        pathChanged();
    }
    // Read after any change, so path(P) with a result returns the new path, where addpath returns
    // the old one.
    if (nargout > 0) return {Value::string(joinFolders(path))};
    if (args.empty()) {
        std::string shown = "The search path (after the current folder):\n\n";
        for (const std::string &f : path) shown += "    " + f + "\n";
        ctx.print(shown + "\n");
    }
    return {};
}

// A folder and every folder under it, but for hidden ones.
Results genpath(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "genpath");
    namespace fs = std::filesystem;
    std::string root = argText(args, 0, "genpath");
    std::error_code ec;
    // A root that is not a folder gives empty text, not an error.
    if (!fs::is_directory(root, ec)) return {Value::string("")};
    std::vector<std::string> folders{root};
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    // Stepping with increment(ec) avoids the exception that ++ could throw. If a step fails the
    // walk ends, and the folders found so far are still returned.
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!it->is_directory(ec)) continue;
        // Besides hidden folders, those starting with @ or + and those named private are left out.
        if (name.empty() || name[0] == '.' || name[0] == '@' || name[0] == '+' || name == "private") {
            // Without this the walk would still go down into the skipped folder and add what lies
            // under it.
            it.disable_recursion_pending();
            continue;
        }
        folders.push_back(it->path().string());
    }
    // Directory order is unspecified, so the folders are sorted to give the same text each time.
    // The root is left out of the sort to stay first.
    std::sort(folders.begin() + 1, folders.end());
    return {Value::string(joinFolders(folders))};
}

}  // namespace

void registerPathBuiltins()
{
    registerBuiltin("addpath", addpath, CommandSyntax::Allowed);
    registerBuiltin("rmpath", rmpath, CommandSyntax::Allowed);
    registerBuiltin("path", pathCall);
    registerBuiltin("genpath", genpath);
}

}  // namespace lang
