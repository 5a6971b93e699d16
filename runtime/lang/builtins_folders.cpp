// Files and folders as names: listing, making and removing them, and
// taking names apart and putting them together.  The current folder is
// the process's own (cd and pwd, in builtins_session.cpp).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>

#include "builtin_families.h"
#include "builtins.h"
#include "day_numbers.h"
#include "paths.h"

namespace lang {

namespace fs = std::filesystem;

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// A name that may end in a pattern: the folder to look in and the pattern
// of its last part.
struct Pattern {
    fs::path folder;
    std::string pattern;
};

Pattern splitPattern(const std::string &name)
{
    fs::path p(name);
    fs::path folder = p.parent_path();
    return {folder.empty() ? fs::path(".") : folder, p.filename().string()};
}

// The entries of a folder whose names match, sorted by name; none when the
// folder cannot be read.
std::vector<fs::directory_entry> matching(const Pattern &p)
{
    std::vector<fs::directory_entry> found;
    std::error_code ec;
    // The error-code forms keep a folder that cannot be opened from throwing. If reading fails
    // partway, the loop ends and the entries found so far are still returned.
    for (fs::directory_iterator it(p.folder, ec), end; !ec && it != end; it.increment(ec))
        if (matchesPattern(it->path().filename().string(), p.pattern)) found.push_back(*it);
    // Directory iteration has no promised order, so the sort makes listings and deletions
    // repeatable. Comparing file names is enough, because the entries share one folder.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.path().filename() < b.path().filename(); });
    return found;
}

// A folder or a failed removal raises, but a missing file only warns, so deleteCall can go on to
// its next name.
void removeOne(Context &ctx, const std::string &name)
{
    std::error_code ec;
    if (fs::is_directory(name, ec)) raise("delete: '" + name + "' is a folder; rmdir removes folders.");
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and can be deleted.
    if (!fs::exists(fs::symlink_status(name, ec))) {
        ctx.warn("delete: the file '" + name + "' does not exist.");
        return;
    }
    if (!fs::remove(name, ec)) raise("delete: cannot delete '" + name + "': " + ec.message() + ".");
}

// delete NAME...; a name's last part may hold * and ?.  Folders are left alone.
Results deleteCall(Context &ctx, Args &args, int)
{
    if (args.empty()) raise("delete: not enough arguments.");
    // Names are handled one after another, so when a later one raises, the files named before it
    // are already gone.
    for (size_t k = 0; k < args.size(); ++k) {
        std::string name = argPath(args, k, "delete");
        Pattern p = splitPattern(name);
        if (!hasWildcard(p.pattern)) {
            removeOne(ctx, name);
            continue;
        }
        size_t removed = 0;
        std::error_code ec;
        // matching() returns a finished list before the first removal, so deleting does not
        // disturb a directory iteration still under way.
        for (const fs::directory_entry &e : matching(p))
            if (!e.is_directory(ec)) {
                removeOne(ctx, e.path().string());
                ++removed;
            }
        // Folders are skipped without being counted, so a pattern that matches nothing but folders
        // warns as well.
        if (!removed) ctx.warn("delete: no file matches '" + name + "'.");
    }
    return {};
}

// [status, message] of mkdir and rmdir: a failure raises only when the
// caller does not take the status.
Results outcome(Context &ctx, int nargout, bool ok, const std::string &message, bool warnOnly = false)
{
    // A caller that takes a status gets both values here and sees neither an error nor a warning;
    // asking for the result is what turns a failure into data.
    if (nargout > 0) return {Value::logical(ok), Value::string(message)};
    if (!ok && !warnOnly) raise(message);
    // A message can accompany success: mkdir on an existing folder arrives here with ok true and
    // its text becomes a warning. An empty message stays silent.
    if (!message.empty()) ctx.warn(message);
    return {};
}

// mkdir NAME or mkdir(PARENT, NAME); folders on the way are made too.
Results mkdirCall(Context &ctx, Args &args, int nargout)
{
    checkArgCount(args, 1, 2, "mkdir");
    fs::path target = argPath(args, 0, "mkdir");
    // Path joining supplies the separator. If NAME is itself absolute, it replaces PARENT instead
    // of being added to it.
    if (args.size() == 2) target /= argPath(args, 1, "mkdir");
    std::error_code ec;
    // This test has to come before create_directories, which returns false when there was nothing
    // to make; without it an existing folder would be reported as a failure.
    if (fs::is_directory(target, ec)) return outcome(ctx, nargout, true, "mkdir: the folder '" + target.string() + "' already exists.", true);
    if (!fs::create_directories(target, ec) || ec)
        return outcome(ctx, nargout, false, "mkdir: cannot make the folder '" + target.string() + "': " + ec.message() + ".");
    return outcome(ctx, nargout, true, "");
}

// rmdir NAME removes an empty folder; rmdir(NAME, 's') all it holds as well.
Results rmdirCall(Context &ctx, Args &args, int nargout)
{
    checkArgCount(args, 1, 2, "rmdir");
    std::string name = argPath(args, 0, "rmdir");
    bool all = args.size() == 2 && argText(args, 1, "rmdir") == "s";
    // The flag is checked before the disk is touched, so a mistyped second argument removes
    // nothing.
    if (args.size() == 2 && !all) raise("rmdir: the second argument can only be 's'.");
    std::error_code ec;
    if (!fs::is_directory(name, ec)) return outcome(ctx, nargout, false, "rmdir: '" + name + "' is not a folder.");
    // Both calls report through ec, which is examined once below. Plain remove fails on a folder
    // that still holds something; remove_all may already have deleted part of the contents when it
    // fails.
    if (all) fs::remove_all(name, ec);
    else fs::remove(name, ec);
    if (ec) return outcome(ctx, nargout, false, "rmdir: cannot remove '" + name + "': " + ec.message() + ".");
    return outcome(ctx, nargout, true, "");
}

// One line of a listing: the name to show, the path used to query the disk, and the full name of
// the containing folder. The name is kept apart from the path because "." and ".." are shown as
// such, whatever the path is.
struct Listed {
    std::string name;
    fs::path path;
    std::string folder;
};

// The folder a listing names, in full and without a separator at the end.
std::string fullFolder(const fs::path &folder)
{
    std::error_code ec;
    // Normalizing works on the text alone and can leave a separator at the end: "." in /work
    // becomes "/work/." and then "/work/". The loop below strips it, but stops at a lone "/" and
    // at a drive root such as "C:\", where the separator is part of the name.
    std::string full = fs::absolute(folder.empty() ? fs::path(".") : folder, ec).lexically_normal().string();
    while (full.size() > 1 && isSeparator(full.back()) && full[full.size() - 2] != ':') full.pop_back();
    return full;
}

// An existing folder is tried first, so one whose own name holds a wildcard is listed rather than
// used as a pattern. Then come pattern matches, then a single existing name. Nothing found gives
// an empty list, and the caller decides whether to warn.
std::vector<Listed> listing(const std::string &name)
{
    std::vector<Listed> out;
    std::error_code ec;
    if (fs::is_directory(name, ec)) {
        fs::path folder(name);
        std::string full = fullFolder(folder);
        // Directory iteration leaves out "." and "..", so they are added by hand and stand ahead
        // of the sorted entries.
        out.push_back({".", folder, full});
        out.push_back({"..", folder / "..", full});
        for (const fs::directory_entry &e : matching({folder, "*"})) out.push_back({e.path().filename().string(), e.path(), full});
        return out;
    }
    Pattern p = splitPattern(name);
    std::string full = fullFolder(p.folder);
    if (hasWildcard(p.pattern)) {
        for (const fs::directory_entry &e : matching(p)) out.push_back({e.path().filename().string(), e.path(), full});
    } else if (fs::exists(name, ec)) {
        out.push_back({p.pattern, fs::path(name), full});
    }
    return out;
}

// The day number of a broken-down local time.
double dayNumber(const std::tm &t)
{
    // std::tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2, and
    // becomes 2024 and 3 here.
    return dayNumber(DateParts{static_cast<double>(t.tm_year + 1900), static_cast<double>(t.tm_mon + 1),
                               static_cast<double>(t.tm_mday), static_cast<double>(t.tm_hour),
                               static_cast<double>(t.tm_min), static_cast<double>(t.tm_sec)});
}

std::tm localModified(const fs::path &p)
{
    // A time that cannot be read or converted leaves the all-zero tm in place instead of raising,
    // so one unreadable entry does not stop a whole listing.
    std::error_code ec;
    std::tm t{};
    auto written = fs::last_write_time(p, ec);
    if (ec) return t;
    // The file clock may have its own epoch and a finer tick, so the time is moved to the system
    // clock and cast to that clock's duration before to_time_t will accept it.
    std::time_t secs = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
    // localtime returns a pointer to storage that later calls reuse, so the result is copied at
    // once.
    if (const std::tm *local = std::localtime(&secs)) t = *local;
    return t;
}

Value describe(const std::vector<Listed> &entries)
{
    // The numbers passed to s.field() below are positions in this list of names; a change in the
    // order here has to be repeated there.
    Value s = Value::structArray(Dims(entries.size(), 1), {"name", "folder", "date", "bytes", "isdir", "datenum"});
    for (size_t k = 0; k < entries.size(); ++k) {
        const Listed &e = entries[k];
        std::error_code ec;
        bool folder = fs::is_directory(e.path, ec);
        uintmax_t bytes = folder ? 0 : fs::file_size(e.path, ec);
        std::tm t = localModified(e.path);
        char date[32];
        std::strftime(date, sizeof date, "%d-%b-%Y %H:%M:%S", &t);
        s.field(k, 0) = Value::string(e.name);
        s.field(k, 1) = Value::string(e.folder);
        s.field(k, 2) = Value::string(date);
        // file_size returns the largest possible number on failure, so ec decides whether the size
        // is used or 0 stands in for it.
        s.field(k, 3) = Value::scalar(ec ? 0.0 : static_cast<double>(bytes));
        s.field(k, 4) = Value::logical(folder);
        s.field(k, 5) = Value::scalar(dayNumber(t));
    }
    return s;
}

// dir [NAME]: prints the names, or gives a struct array with name,
// folder, date, bytes, isdir and datenum.  ls gives the names as rows of
// text when asked for a result.
Results dirCall(Context &ctx, Args &args, int nargout, bool asText)
{
    const char *fname = asText ? "ls" : "dir";
    checkArgCount(args, 0, 1, fname);
    std::string name = args.empty() ? "." : argPath(args, 0, fname);
    std::vector<Listed> entries = listing(name);
    if (nargout > 0 && !asText) return {describe(entries)};
    if (nargout > 0) {
        // The width is that of the longest name, and stays 0 when nothing matched, which gives a 0
        // by 0 char matrix without a warning.
        size_t width = 0;
        for (const Listed &e : entries) width = std::max(width, e.name.size());
        Value rows = Value::matrix(entries.size(), width, ClassId::Char);
        // Chars are stored column by column, so row r, column c lies at r + c * rows. The names
        // "a" and "abc" make a 2 by 3 matrix: the 'b' goes to 1 + 1 * 2 = 3, and the first row is
        // filled up with two blanks.
        for (size_t r = 0; r < entries.size(); ++r)
            for (size_t c = 0; c < width; ++c)
                rows.as<char>()[r + c * entries.size()] = c < entries[r].name.size() ? entries[r].name[c] : ' ';
        return {rows};
    }
    if (entries.empty()) {
        ctx.warn(std::string(fname) + ": nothing matches '" + name + "'.");
        return {};
    }
    std::string out;
    for (const Listed &e : entries) out += e.name + "\n";
    ctx.print(out);
    return {};
}

// Separators run together into one, except the two that begin a network
// name on Windows; on Windows '/' becomes '\'.
std::string tidySeparators(const std::string &joined)
{
    std::string out;
    for (size_t k = 0; k < joined.size(); ++k) {
        char c = isSeparator(joined[k]) ? kFileSeparator : joined[k];
        bool repeat = c == kFileSeparator && !out.empty() && out.back() == kFileSeparator;
#ifdef _WIN32
        // A repeat at position 1 means the text starts with two separators, and both are kept. A
        // third one is at position 2 and is dropped like other repeats.
        if (repeat && k == 1) repeat = false;
#endif
        if (!repeat) out += c;
    }
    return out;
}

Results fullfile(Context &, Args &args, int)
{
    std::string joined;
    for (size_t k = 0; k < args.size(); ++k) {
        std::string part = argText(args, k, "fullfile");
        // Empty parts are skipped so that they add no separator. Otherwise one is added without
        // looking at the parts: "a/" and "b" join to "a//b", which tidySeparators reduces to
        // "a/b".
        if (part.empty()) continue;
        if (!joined.empty()) joined += kFileSeparator;
        joined += part;
    }
    return {Value::string(tidySeparators(joined))};
}

// [folder, name, extension]; the folder of a name at the root keeps its separator.
Results fileparts(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 1, "fileparts");
    std::string p = argText(args, 0, "fileparts");
    size_t cut = std::string::npos;
    for (size_t k = p.size(); k-- > 0;)
        if (isSeparator(p[k])) {
            cut = k;
            break;
        }
    std::string folder, rest = p;
    if (cut != std::string::npos) {
        folder = p.substr(0, cut);
        // Without its separator "/x" would give an empty folder, and "C:\x" would give "C:", which
        // on Windows means the current folder of that drive.
        bool root = folder.empty() || (folder.size() == 2 && folder[1] == ':');
        if (root) folder += p[cut];
        rest = p.substr(cut + 1);
    }
    // Only the part after the last separator is searched, so a dot in a folder name is not taken
    // for an extension. "a.tar.gz" gives "a.tar" and ".gz"; ".profile" gives an empty name and the
    // extension ".profile".
    size_t dot = rest.rfind('.');
    std::string ext = dot == std::string::npos ? "" : rest.substr(dot);
    return asked({Value::string(folder), Value::string(rest.substr(0, dot)), Value::string(ext)}, nargout);
}

// tempname appends its file name by plain concatenation, so the folder has to end in a separator.
std::string withSeparator(std::string folder)
{
    if (folder.empty() || !isSeparator(folder.back())) folder += kFileSeparator;
    return folder;
}

std::string tempFolder()
{
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    if (ec) raise("tempdir: the system names no folder for temporary files.");
    return withSeparator(p.string());
}

// A name no file has yet, in the temporary folder or the one given.
Results tempname(Context &, Args &args, int)
{
    checkArgCount(args, 0, 1, "tempname");
    std::string folder = args.empty() ? tempFolder() : withSeparator(argPath(args, 0, "tempname"));
    // The generator is seeded once and its sequence runs on from call to call. Mixing in the clock
    // varies the seed even where random_device is deterministic.
    static std::mt19937_64 rng(std::random_device{}() ^
                               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (;;) {
        char name[32];
        // The mask keeps 48 bits, which are exactly 12 hexadecimal digits; with "tp" and the
        // closing zero that takes 15 of the 32 bytes.
        std::snprintf(name, sizeof name, "tp%012llx", static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
        std::error_code ec;
        if (!fs::exists(folder + name, ec)) return {Value::string(folder + name)};
    }
}

// The lambda keeps the pointer, not a copy of the text, so name must live as long as the
// registration; the calls below pass string literals.
void registerKindTest(const char *name, bool wantFolder)
{
    registerBuiltin(name, [name, wantFolder](Context &, Args &args, int) -> Results {
        checkArgCount(args, 1, 1, name);
        if (!args[0].isChar()) raise(std::string(name) + ": the argument must be text.");
        std::string p = args[0].text();
        std::error_code ec;
        // Empty text, text with a zero character and lookup errors answer false rather than raise.
        // The zero is tested first because system calls would end the name there.
        bool found = !p.empty() && p.find('\0') == std::string::npos &&
                     (wantFolder ? fs::is_directory(p, ec) : fs::is_regular_file(p, ec));
        return {Value::logical(found)};
    });
}

}  // namespace

void registerFolderBuiltins()
{
    registerBuiltin("delete", deleteCall, CommandSyntax::Allowed);
    registerBuiltin("mkdir", mkdirCall, CommandSyntax::Allowed);
    registerBuiltin("rmdir", rmdirCall, CommandSyntax::Allowed);
    // dir and ls share dirCall; the flag decides what a requested result looks like and which name
    // appears in messages.
    registerBuiltin("dir", [](Context &ctx, Args &a, int n) { return dirCall(ctx, a, n, false); }, CommandSyntax::Allowed);
    registerBuiltin("ls", [](Context &ctx, Args &a, int n) { return dirCall(ctx, a, n, true); }, CommandSyntax::Allowed);
    registerBuiltin("fullfile", fullfile);
    registerBuiltin("fileparts", fileparts);
    registerBuiltin("filesep", [](Context &, Args &args, int) -> Results {
        checkArgCount(args, 0, 0, "filesep");
        return {Value::string(std::string(1, kFileSeparator))};
    });
    registerBuiltin("tempdir", [](Context &, Args &args, int) -> Results {
        checkArgCount(args, 0, 0, "tempdir");
        return {Value::string(tempFolder())};
    });
    registerBuiltin("tempname", tempname);
    registerKindTest("isfile", false);
    registerKindTest("isfolder", true);
}

}  // namespace lang
