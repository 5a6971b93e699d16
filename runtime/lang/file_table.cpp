/*
 * Keeps a session's open streams by number and routes text written to an identifier. Reads and
 * writes both get their stream from positioned, which checks the file's mode and repositions it
 * when the direction changes. Identifiers arrive as doubles from programs, so isOpen vets them
 * before they are narrowed to int. writeTo handles 1 and 2 itself, since the table holds numbers
 * from 3 up only.
 */
#include "file_table.h"

#include <cerrno>
#include <cmath>
#include <filesystem>

#include "error.h"
#include "interpreter.h"
#include "paths.h"

namespace lang {

namespace {

constexpr int kStandardInput = 0;
constexpr int kFirstFileId = 3;

// r, w, a and each with '+', then at most one of 't' (text: line ends
// translated by the system) or 'b' (bytes as they are, the default).
bool parseMode(const std::string &mode, std::string &systemMode, bool &canRead, bool &canWrite)
{
    // The letter is pulled out wherever it stands, so "rb+" and "r+b" both become "r+b", the order
    // handed to fopen.
    std::string base, letter;
    for (char c : mode) {
        if (c == 't' || c == 'b') {
            if (!letter.empty()) return false;
            letter = c;
        } else {
            base += c;
        }
    }
    if (base != "r" && base != "w" && base != "a" && base != "r+" && base != "w+" && base != "a+") return false;
    canRead = base[0] == 'r' || base.size() == 2;
    canWrite = base[0] != 'r' || base.size() == 2;
    systemMode = base + (letter.empty() ? "b" : letter);
    return true;
}

std::string idText(double fid)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%g", fid);
    return buf;
}

}  // namespace

int FileTable::open(const std::string &name, const std::string &mode, std::string &message)
{
    OpenFile f;
    std::string systemMode;
    if (!parseMode(mode, systemMode, f.canRead, f.canWrite))
        raise("fopen: '" + mode + "' is not a file mode; use r, w, a, r+, w+ or a+, with t or b after it.");
    std::error_code ec;
    // Some systems let fopen open a folder for reading and fail only at the first read, so folders
    // are turned away here.
    if (std::filesystem::is_directory(name, ec)) {
        message = "'" + name + "' is a folder.";
        return -1;
    }
    errno = 0;
    f.stream.reset(std::fopen(name.c_str(), systemMode.c_str()));
    if (!f.stream) {
        message = systemReason();
        return -1;
    }
    f.name = name;
    f.mode = mode;
    // Closed numbers are reused: with 3, 4 and 5 open, closing 4 makes 4 the next one given out.
    int fid = kFirstFileId;
    while (files_.count(fid)) ++fid;
    files_.emplace(fid, std::move(f));
    message.clear();
    return fid;
}

bool FileTable::isOpen(double fid) const
{
    // The order matters: NaN fails the first test and infinities fail the range tests, so the cast
    // sees only whole numbers that fit an int.
    return fid == std::floor(fid) && fid >= kFirstFileId && fid <= INT32_MAX && files_.count(static_cast<int>(fid));
}

OpenFile &FileTable::file(double fid, const char *fname)
{
    if (!isOpen(fid)) raise(std::string(fname) + ": " + idText(fid) + " is not the identifier of an open file.");
    return files_.at(static_cast<int>(fid));
}

bool FileTable::close(int fid)
{
    auto it = files_.find(fid);
    if (it == files_.end()) return false;
    // Releasing the stream first stops the Closer from closing it on erase, which would hide the
    // result of fclose and close the stream twice.
    std::FILE *f = it->second.stream.release();
    files_.erase(it);
    return std::fclose(f) == 0;
}

bool FileTable::closeAll()
{
    // In the loop close stands before `ok`, so a failure on one file does not keep the rest from
    // being closed.
    bool ok = true;
    while (!files_.empty()) ok = close(files_.begin()->first) && ok;
    return ok;
}

std::vector<int> FileTable::ids() const
{
    std::vector<int> out;
    for (const auto &entry : files_) out.push_back(entry.first);
    return out;
}

std::FILE *FileTable::positioned(double fid, const char *fname, OpenFile::Last access)
{
    bool reading = access == OpenFile::Last::Read;
    if (fid == kStandardInput) {
        if (!reading) raise(std::string(fname) + ": 0 is standard input, which is for reading only.");
        return stdin;
    }
    OpenFile &f = file(fid, fname);
    if (!(reading ? f.canRead : f.canWrite))
        raise(std::string(fname) + ": the file '" + f.name + "' is open for " + (reading ? "writing" : "reading") + " only.");
    // A seek by zero leaves the position alone but meets C's rule for switching direction on an
    // update stream. The first access needs none.
    if (f.last != access && f.last != OpenFile::Last::None) seekFile(f.stream.get(), 0, SEEK_CUR);
    f.last = access;
    return f.stream.get();
}

FileTable &filesOf(Context &ctx) { return ctx.interpreter().files(); }

void writeTo(Context &ctx, double fid, std::string_view bytes, const char *fname)
{
    if (fid == 1) {
        ctx.print(bytes);
        return;
    }
    if (fid == 2) {
        ctx.interpreter().report(bytes);
        return;
    }
    FileTable &files = filesOf(ctx);
    std::FILE *f = files.forWriting(fid, fname);
    // A short count means failure; empty text writes 0 of 0 bytes and passes.
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        raise(std::string(fname) + ": writing to '" + files.file(fid, fname).name + "' failed: " + systemReason());
}

int64_t filePosition(std::FILE *f)
{
#ifdef _WIN32
    return _ftelli64(f);
#else
    return ftello(f);
#endif
}

bool seekFile(std::FILE *f, int64_t offset, int origin)
{
#ifdef _WIN32
    return _fseeki64(f, offset, origin) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), origin) == 0;
#endif
}

}  // namespace lang
