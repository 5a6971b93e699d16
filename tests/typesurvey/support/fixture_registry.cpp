/*
 * Writes fixture registrations to the registry and keeps a stack of undo records so that they can
 * be taken back. The register functions build key paths and pass them to the guard, where setText
 * leads to setValue and setValue to createKey. Each new key and each value set pushes a record,
 * and restore pops them in reverse. The file also finds the compiled fixtures beside the running
 * program, parses GUID texts and serialises test processes through a named mutex.
 */
#include "fixture_registry.h"

#include <objbase.h>

namespace {

// The 64-bit flag makes a 32-bit test program reach the same keys as a 64-bit one, instead of the
// redirected view.
const REGSAM fullAccess = KEY_ALL_ACCESS | KEY_WOW64_64KEY;

// Asks for the size first, then reads that many bytes. False normally means that the value did not
// exist, which restore answers by deleting it.
bool readOldValue(HKEY key, const char *valueName, DWORD *type, std::vector<BYTE> *data)
{
    DWORD size = 0;
    if (RegQueryValueExA(key, valueName, nullptr, type, nullptr, &size) != ERROR_SUCCESS) {
        return false;
    }
    data->resize(size);
    return RegQueryValueExA(key, valueName, nullptr, type, data->data(), &size) == ERROR_SUCCESS;
}

} // namespace

RegistryGuard::~RegistryGuard()
{
    restore();
}

bool RegistryGuard::createKey(const std::string &path)
{
    size_t end = 0;
    while (end != std::string::npos) {
        // Creates one level per pass, because RegCreateKeyExA reports only whether the last key of
        // a path was new. For CLSID\{x}\TypeLib the levels are CLSID, CLSID\{x} and the full path;
        // on the last pass end is npos and substr returns everything. If a level fails, the
        // records of the levels above it remain for restore.
        end = path.find('\\', end + 1);
        std::string level = path.substr(0, end);
        HKEY key = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, level.c_str(), 0, nullptr, 0, fullAccess, nullptr,
                            &key, &disposition) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        if (disposition == REG_CREATED_NEW_KEY) {
            undo_.push_back({level, true, "", false, false, 0, {}});
        }
    }
    return true;
}

bool RegistryGuard::setValue(const std::string &path, const char *valueName, DWORD type,
                             const void *data, DWORD size)
{
    if (!createKey(path)) {
        return false;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, fullAccess, &key) != ERROR_SUCCESS) {
        return false;
    }
    Undo undo{path, false, valueName ? valueName : "", valueName == nullptr, false, 0, {}};
    // The old data must be read before it is overwritten. The record is pushed only once the write
    // has succeeded. Setting a value twice gives two records: for a, then b, then c, restore
    // writes b and finally a.
    undo.hadValue = readOldValue(key, valueName, &undo.type, &undo.data);
    LONG rc = RegSetValueExA(key, valueName, 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        return false;
    }
    undo_.push_back(std::move(undo));
    return true;
}

bool RegistryGuard::setText(const std::string &path, const char *valueName, const std::string &text)
{
    return setValue(path, valueName, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

void RegistryGuard::restore()
{
    // Going backwards undoes values before the keys that were created for them. Results are
    // ignored so that one failure does not stop the rest. The stack ends empty, so the destructor
    // has nothing left to do after an explicit call.
    while (!undo_.empty()) {
        const Undo &undo = undo_.back();
        if (undo.deleteKey) {
            // RegDeleteKeyExA refuses a key that still has subkeys, so the tree below it goes
            // first.
            RegDeleteTreeA(HKEY_CLASSES_ROOT, undo.path.c_str());
            RegDeleteKeyExA(HKEY_CLASSES_ROOT, undo.path.c_str(), KEY_WOW64_64KEY, 0);
        } else {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CLASSES_ROOT, undo.path.c_str(), 0, fullAccess, &key) == ERROR_SUCCESS) {
                const char *name = undo.isDefault ? nullptr : undo.valueName.c_str();
                if (undo.hadValue) {
                    RegSetValueExA(key, name, 0, undo.type, undo.data.data(),
                                   static_cast<DWORD>(undo.data.size()));
                } else {
                    RegDeleteValueA(key, name);
                }
                RegCloseKey(key);
            }
        }
        undo_.pop_back();
    }
}

bool registerClass(RegistryGuard &guard, const ClassEntry &entry)
{
    const std::string key = std::string("CLSID\\") + entry.clsid;
    // The key is created even when all optional members are null, so a bare CLSID key is possible.
    // Each later step runs only if the ones before it succeeded.
    bool ok = guard.createKey(key);
    if (ok && entry.name) {
        ok = guard.setText(key, nullptr, entry.name);
    }
    if (ok && entry.inprocServer) {
        ok = guard.setText(key + "\\InprocServer32", nullptr, entry.inprocServer);
    }
    if (ok && entry.progId) {
        ok = guard.setText(key + "\\ProgID", nullptr, entry.progId);
    }
    if (ok && entry.versionIndependentProgId) {
        ok = guard.setText(key + "\\VersionIndependentProgID", nullptr, entry.versionIndependentProgId);
    }
    if (ok && entry.libid) {
        ok = guard.setText(key + "\\TypeLib", nullptr, entry.libid);
    }
    // Version lives in the TypeLib subkey, so it is left out when there is no libid.
    if (ok && entry.libid && entry.version) {
        ok = guard.setText(key + "\\TypeLib", "Version", entry.version);
    }
    return ok;
}

bool registerInterface(RegistryGuard &guard, const InterfaceEntry &entry)
{
    const std::string key = std::string("Interface\\") + entry.iid;
    bool ok = guard.createKey(key);
    if (ok && entry.name) {
        ok = guard.setText(key, nullptr, entry.name);
    }
    if (ok && entry.libid) {
        ok = guard.setText(key + "\\TypeLib", nullptr, entry.libid);
    }
    if (ok && entry.libid && entry.version) {
        ok = guard.setText(key + "\\TypeLib", "Version", entry.version);
    }
    return ok;
}

bool registerTypeLib(RegistryGuard &guard, const char *libid, const char *versionKey,
                     const char *description, const char *win64Path)
{
    const std::string key = std::string("TypeLib\\") + libid + "\\" + versionKey;
    // A null description still writes an empty default value, and setting it creates the version
    // key.
    bool ok = guard.setText(key, nullptr, description ? description : "");
    if (ok && win64Path) {
        ok = guard.setText(key + "\\0\\win64", nullptr, win64Path);
    }
    return ok;
}

bool registerClassCategory(RegistryGuard &guard, const char *clsid, const char *catid)
{
    // The key holds no value; its existence is the mark.
    return guard.createKey(std::string("CLSID\\") + clsid + "\\Implemented Categories\\" + catid);
}

std::string fixtureTypeLibPath(const char *name)
{
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string path(program, length);
    // Keeps the directory with its backslash: C:\bin\test.exe becomes C:\bin\. Without a
    // backslash, npos + 1 wraps to 0 and the whole text is erased, leaving a relative path.
    path.erase(path.find_last_of('\\') + 1);
    return path + "fixtures\\" + name + ".tlb";
}

GUID guidOf(const char *text)
{
    GUID guid = {};
    WCHAR wide[64] = {};
    // A braced GUID needs 39 characters with its terminator. The limit of 63 keeps the last
    // element of the zeroed buffer as a terminator.
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 63);
    if (FAILED(CLSIDFromString(wide, &guid))) {
        guid = GUID{};
    }
    return guid;
}

FixtureLock::FixtureLock(const char *name)
{
    std::string mutexName = std::string("TypesurveyFixture_") + name;
    // The mutex is created unowned, so the first process and later ones all take ownership through
    // the wait below. If a holder dies, the wait still succeeds as abandoned. Ownership belongs to
    // the thread, so the lock must be destroyed on the thread that made it.
    mutex_ = CreateMutexA(nullptr, FALSE, mutexName.c_str());
    if (mutex_) {
        WaitForSingleObject(mutex_, INFINITE);
    }
}

FixtureLock::~FixtureLock()
{
    if (mutex_) {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
}
