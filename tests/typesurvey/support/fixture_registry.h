/*
** fixture_registry.h - registering the fixture type libraries' classes,
** interfaces and type libraries in the test prefix, and removing them.
**
** A RegistryGuard writes under HKEY_CLASSES_ROOT (64-bit view) and, when
** it goes out of scope, undoes exactly what it wrote, newest first: keys
** it created are deleted with everything below them, values it set in
** keys that already existed get their old data back or are deleted.
** Tests that use only their own fixture identifiers can therefore run in
** parallel and in any order.
**
** fixture_ids.h names the identifiers of every fixture library.
*/
#ifndef TESTS_TYPESURVEY_FIXTURE_REGISTRY_H
#define TESTS_TYPESURVEY_FIXTURE_REGISTRY_H

#include <windows.h>

#include <string>
#include <vector>

class RegistryGuard {
public:
    RegistryGuard() = default;
    ~RegistryGuard();
    RegistryGuard(const RegistryGuard &) = delete;
    RegistryGuard &operator=(const RegistryGuard &) = delete;

    /* Creates the key path (every missing level); false on failure. */
    bool createKey(const std::string &path);
    /* Sets one value (null name: default) of a key path, creating the path. */
    bool setValue(const std::string &path, const char *valueName, DWORD type, const void *data,
                  DWORD size);
    /* A REG_SZ value with its terminating zero. */
    bool setText(const std::string &path, const char *valueName, const std::string &text);
    /* Undoes everything now instead of at the end of the scope. */
    void restore();

private:
    struct Undo {
        std::string path;
        bool deleteKey;
        std::string valueName;
        bool isDefault;
        bool hadValue;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<Undo> undo_;
};

/*
** The registration of one class; a null member leaves that entry out
** (a null inprocServer leaves out the whole InprocServer32 key, a null
** version the "Version" value).
*/
struct ClassEntry {
    const char *clsid;
    const char *name;
    const char *inprocServer;
    const char *progId;
    const char *versionIndependentProgId;
    const char *libid;
    const char *version;
};

/* The registration of one interface; null members as for ClassEntry. */
struct InterfaceEntry {
    const char *iid;
    const char *name;
    const char *libid;
    const char *version;
};

bool registerClass(RegistryGuard &guard, const ClassEntry &entry);
bool registerInterface(RegistryGuard &guard, const InterfaceEntry &entry);

/*
** TypeLib\{libid}\<versionKey> with its description and, unless
** win64Path is null, its \0\win64 file path.
*/
bool registerTypeLib(RegistryGuard &guard, const char *libid, const char *versionKey,
                     const char *description, const char *win64Path);

/*
** Marks a class as implementing a component category (the key that the
** categories manager reads: CLSID\{clsid}\Implemented Categories\{catid}).
*/
bool registerClassCategory(RegistryGuard &guard, const char *clsid, const char *catid);

/* Windows path of a compiled fixture, <bin>\fixtures\<name>.tlb. */
std::string fixtureTypeLibPath(const char *name);

/* The GUID of a braced identifier text (a zero GUID if it isn't one). */
GUID guidOf(const char *text);

/*
** Test programs that register the same fixture's identifiers would undo
** each other's keys when run in parallel: each holds a FixtureLock (a
** named mutex shared by every process of the prefix) on the fixture's
** name for as long as its registration lives.  Declare the lock before
** the RegistryGuard so that it is released after the guard has undone
** everything.
*/
class FixtureLock {
public:
    explicit FixtureLock(const char *name);
    ~FixtureLock();
    FixtureLock(const FixtureLock &) = delete;
    FixtureLock &operator=(const FixtureLock &) = delete;

private:
    HANDLE mutex_;
};

#endif
