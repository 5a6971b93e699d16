/*
 * Explains a failed library load by examining the file again, guided by the system's error code. A
 * format error leads to the image header, a missing module to the file itself and then its import
 * table. These checks run none of the module's code. A separate test tells whether an address lies
 * in executable memory.
 */
#include "load_failure.h"

#include <fstream>

namespace tek {
namespace {

// The machine a file's image header names, or 0 when it is no image.
WORD imageMachine(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    if (!file.read(reinterpret_cast<char *>(&dos), sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE)
        return 0;
    DWORD signature = 0;
    IMAGE_FILE_HEADER header{};
    // e_lfanew is the file offset of the signature, and the file header follows it directly. A
    // short read at any step gives 0.
    if (!file.seekg(dos.e_lfanew) || !file.read(reinterpret_cast<char *>(&signature), sizeof signature) ||
        signature != IMAGE_NT_SIGNATURE || !file.read(reinterpret_cast<char *>(&header), sizeof header))
        return 0;
    return header.Machine;
}

std::string wrongFormat(const std::string &path)
{
    const WORD machine = imageMachine(path);
#if defined(_WIN64)
    if (machine == IMAGE_FILE_MACHINE_I386)
        return "it is a 32-bit module";
#else
    if (machine == IMAGE_FILE_MACHINE_AMD64)
        return "it is a 64-bit module";
#endif
    return "it is not a module";
}

bool libraryFound(const std::string &folder, const char *name)
{
    // The module's own folder is tried first, then the bare name on the search path.
    for (const std::string &candidate : {folder + name, std::string(name)}) {
        // Mapped as data, the library runs no code and its own imports are not resolved, so it
        // counts as found even if one of those is absent.
        HMODULE found = LoadLibraryExA(candidate.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (found) {
            FreeLibrary(found);
            return true;
        }
    }
    return false;
}

// The first library the file imports that is found neither beside it nor
// on the search path; empty when each is there (one of theirs is missing).
std::string missingImport(const std::string &path)
{
    // Maps the file laid out as an image, so that the addresses in its headers can be added to the
    // base, without running its entry point or loading its imports.
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!image)
        return {};
    // Keeps the trailing separator: "C:\m\a.dll" gives "C:\m\". Without a separator, npos + 1
    // wraps to 0 and the folder is empty.
    const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
    auto *base = reinterpret_cast<const BYTE *>(image);
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::string missing;
    if (imports.VirtualAddress)
        for (auto *library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
             library->Name && missing.empty(); ++library) {
            const char *name = reinterpret_cast<const char *>(base + library->Name);
            if (!libraryFound(folder, name))
                missing = name;
        }
    // The name was copied into missing, as the image's own text is gone after this.
    FreeLibrary(image);
    return missing;
}

std::string missingLibrary(const std::string &path)
{
    // The system gives the same code for an absent module and an absent import, so the file is
    // checked first.
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return "there is no such file";
    const std::string name = missingImport(path);
    return name.empty() ? "a library it needs is missing" : "a library it needs is missing: " + name;
}

} // namespace

std::string loadFailure(const std::string &path, DWORD code)
{
    switch (code) {
    case ERROR_BAD_EXE_FORMAT: return wrongFormat(path);
    case ERROR_MOD_NOT_FOUND: return missingLibrary(path);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "there is no such file";
    case ERROR_NOACCESS:
    case ERROR_DLL_INIT_FAILED: return "its start-up failed";
    default: return "it cannot be loaded (system error " + std::to_string(code) + ")";
    }
}

bool isCode(const void *address)
{
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(address, &region, sizeof region) || region.State != MEM_COMMIT)
        return false;
    const DWORD executable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    // Protect can carry modifier bits such as PAGE_GUARD, so it is masked rather than compared.
    return (region.Protect & executable) != 0;
}

} // namespace tek
