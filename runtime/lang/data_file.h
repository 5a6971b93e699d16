// The data files of `save` and `load`: named values of every class the
// language has, kept bit for bit.  Version 1, all numbers little-endian:
//
//   header   8 bytes  89 'T' 'K' 'D' 0D 0A 1A 0A  (the mark; a copy made
//                     in text mode or a file of another program fails here)
//            uint32   version, 1
//            uint32   0
//            uint64   the file's size in bytes, header and check included
//   body     uint32   number of values, then for each
//                     its name (uint32 length, bytes: a variable name) and
//                     the value, laid out as one array of the engine wire
//                     (runtime/wire/array_format.h): header, dimensions,
//                     elements; sparse storage; struct field names and
//                     fields; cell items, each with a presence byte
//   check    uint32   CRC-32 (polynomial EDB88320, as zlib) of the body
//
// A reader checks the mark, the version and the size before anything
// else, then every count against the bytes that are left before it makes
// room for it, and the check last: a file that is not whole or not ours
// gives an error and no value.
#ifndef TARVEK_LANG_DATA_FILE_H
#define TARVEK_LANG_DATA_FILE_H

#include <string>
#include <vector>

#include "value.h"

namespace lang {

struct NamedValue {
    std::string name;
    Value value;
};

constexpr const char *kDataFileExtension = ".tkd";

// Writes the file whole or raises "fname: ..."; what was there before is
// replaced only once the new file is complete.
void writeDataFile(const std::string &path, const std::vector<NamedValue> &values, const char *fname);
// True when the file begins with the data file mark.
bool isDataFile(const std::string &path);
// All values of a data file, or an error "fname: ..." saying what is
// wrong with it; never some of them.
std::vector<NamedValue> readDataFile(const std::string &path, const char *fname);

}  // namespace lang

#endif
