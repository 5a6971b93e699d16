// The files a session has open, under the identifiers its programs use.
// 0, 1 and 2 are standard input, the command window and the error stream;
// fopen hands out the smallest free number from 3 up.  The table owns its
// streams: a session that ends closes them all, so nothing a program wrote
// is lost however it ends.
#ifndef TARVEK_LANG_FILE_TABLE_H
#define TARVEK_LANG_FILE_TABLE_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context.h"

namespace lang {

struct OpenFile {
    struct Closer {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> stream;
    std::string name;
    std::string mode;
    bool canRead = false;
    bool canWrite = false;
    // An update stream must be repositioned between reading and writing.
    enum class Last { None, Read, Write } last = Last::None;
};

class FileTable {
public:
    FileTable() = default;
    FileTable(const FileTable &) = delete;
    FileTable &operator=(const FileTable &) = delete;

    // The new identifier, or -1 with the reason in `message`.
    int open(const std::string &name, const std::string &mode, std::string &message);
    // The file under an identifier; raises "fname: ..." when none is open.
    OpenFile &file(double fid, const char *fname);
    bool isOpen(double fid) const;
    // False when the system could not write out what was buffered.
    bool close(int fid);
    bool closeAll();
    std::vector<int> ids() const;

    // The stream of an open file, repositioned as the next access needs;
    // raises when the file was not opened for it.  Reading from 0 reads
    // standard input, which the table does not own.
    std::FILE *forReading(double fid, const char *fname) { return positioned(fid, fname, OpenFile::Last::Read); }
    std::FILE *forWriting(double fid, const char *fname) { return positioned(fid, fname, OpenFile::Last::Write); }

private:
    std::FILE *positioned(double fid, const char *fname, OpenFile::Last access);

    std::map<int, OpenFile> files_;
};

// The table of the session a built-in runs in.
FileTable &filesOf(Context &ctx);
// Text for fid 1 (the command window), 2 (where errors go) or an open file.
void writeTo(Context &ctx, double fid, std::string_view bytes, const char *fname);

// 64-bit positions on both architectures.
int64_t filePosition(std::FILE *f);
bool seekFile(std::FILE *f, int64_t offset, int origin);

}  // namespace lang

#endif
