// Every module built beside this program exports exactly tekFunction.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../support/program_folder.h"

namespace {

using Bytes = std::vector<char>;

std::vector<std::string> builtModules()
{
    const char *suffix = sizeof(void *) == 8 ? "*.tekw64" : "*.tekw32";
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((programFolder() + "\\" + suffix).c_str(), &found);
    // No match gives an empty list, which the test notices because the modules it expects by name
    // are then absent.
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do
        files.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return files;
}

// Reads a T at a byte offset, or nothing when it would pass the end. The offset is compared with
// the size first so that the subtraction cannot wrap: in a 10-byte file a 4-byte read at 8 finds 2
// bytes left and fails.
template <typename T>
std::optional<T> at(const Bytes &file, size_t offset)
{
    if (offset > file.size() || file.size() - offset < sizeof(T))
        return std::nullopt;
    T value;
    // Copied, not read through a cast pointer, because the offset need not be aligned for T.
    memcpy(&value, file.data() + offset, sizeof value);
    return value;
}

// Where the image's RVA lies in the file, through the section table.
std::optional<size_t> fileOffset(const Bytes &file, const IMAGE_NT_HEADERS &nt, size_t sections, DWORD rva)
{
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        auto s = at<IMAGE_SECTION_HEADER>(file, sections + i * sizeof(IMAGE_SECTION_HEADER));
        if (!s)
            return std::nullopt;
        // With a section at address 0x2000 whose data starts at 0x600 in the file, RVA 0x2010 maps
        // to 0x610. The test uses the raw size, so addresses that exist only in memory have no
        // offset.
        if (rva >= s->VirtualAddress && rva < s->VirtualAddress + s->SizeOfRawData)
            return rva - s->VirtualAddress + s->PointerToRawData;
    }
    return std::nullopt;
}

std::string cString(const Bytes &file, size_t offset)
{
    std::string text;
    while (offset < file.size() && file[offset])
        text += file[offset++];
    return text;
}

// The exported names, or nothing when the file is not a readable image of
// this architecture.
std::optional<std::set<std::string>> exportedNames(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto dos = at<IMAGE_DOS_HEADER>(file, 0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE)
        return std::nullopt;
    auto nt = at<IMAGE_NT_HEADERS>(file, dos->e_lfanew);
    // IMAGE_NT_HEADERS has the layout of the architecture being compiled for; the magic check
    // turns away the other one before its fields are misread.
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
        return std::nullopt;
    // The section table follows the optional header, whose size the file itself states.
    size_t sections = dos->e_lfanew + offsetof(IMAGE_NT_HEADERS, OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader;
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> names;
    // No export directory is a valid answer, an empty set, unlike the nothing returned for an
    // unreadable file.
    if (dir.VirtualAddress == 0)
        return names;
    auto exportsAt = fileOffset(file, *nt, sections, dir.VirtualAddress);
    auto exports = exportsAt ? at<IMAGE_EXPORT_DIRECTORY>(file, *exportsAt) : std::nullopt;
    if (!exports)
        return std::nullopt;
    // The marker makes the set differ from the expected one, so an export without a name cannot go
    // unnoticed.
    if (exports->NumberOfFunctions != exports->NumberOfNames)
        names.insert("<exports by ordinal only>");
    // The table holds RVAs, so both the table's address and each entry in it must be translated to
    // file offsets.
    auto table = fileOffset(file, *nt, sections, exports->AddressOfNames);
    for (DWORD i = 0; table && i < exports->NumberOfNames; ++i) {
        auto rva = at<DWORD>(file, *table + i * sizeof(DWORD));
        auto name = rva ? fileOffset(file, *nt, sections, *rva) : std::nullopt;
        if (!name)
            return std::nullopt;
        names.insert(cString(file, *name));
    }
    return names;
}

TEST(ModuleExports, EveryModuleExportsOnlyTekFunction)
{
    std::vector<std::string> modules = builtModules();
    std::set<std::string> found(modules.begin(), modules.end());
    const char *suffix = sizeof(void *) == 8 ? ".tekw64" : ".tekw32";
    // Without these two names an empty folder would pass, as the loop below would check nothing.
    for (const char *name : {"onedouble", "alldouble"})
        EXPECT_TRUE(found.contains(std::string(name) + suffix)) << name << " was not built";
    for (const std::string &module : modules) {
        auto names = exportedNames(programFolder() + "\\" + module);
        ASSERT_TRUE(names.has_value()) << module << " is not an image of this architecture";
        EXPECT_EQ(*names, std::set<std::string>{"tekFunction"}) << module;
    }
}

TEST(ModuleExports, ReaderSeesEveryExportOfALibrary)
{
    // Checks the reader itself: a library with a different export must yield that name, so the
    // other test does not pass by accident.
    auto names = exportedNames(programFolder() + "\\noentry.dll");
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, std::set<std::string>{"notAModule"});
}

} // namespace
