/*
** registration.cpp - the registry layout of a packaged component class,
** its category membership, and the identifier texts it is keyed by.
*/
#include "registration.h"

#include <comcat.h>
#include <oleauto.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "discovery.h"

namespace {

/* The Component Categories Manager with the COM initialisation it needed. */
struct CategoryManager {
    // Null unless creation succeeded; releaseCategoryManager gives up this reference.
    ICatRegister *manager;
    // True when CoInitialize was called for this manager, so that the release undoes exactly that
    // call and leaves a caller's own initialisation alone.
    bool initialisedHere;
};

// Leaves the CoCreateInstance status untouched, because acquireCategoryManager tells a thread
// without COM from other failures by it.
HRESULT createCategoryRegister(ICatRegister **manager)
{
    return CoCreateInstance(CATEGORIES_MANAGER_CLASS, NULL, CLSCTX_INPROC_SERVER,
                            CATEGORY_REGISTER_INTERFACE, (void **)manager);
}

/* COM is initialised here only when the thread had not done it. */
HRESULT acquireCategoryManager(CategoryManager *category)
{
    category->manager = NULL;
    category->initialisedHere = false;
    HRESULT hr = createCategoryRegister(&category->manager);
    // Success and failures other than missing initialisation both end here, with initialisedHere
    // still false.
    if (hr != CO_E_NOTINITIALIZED)
        return hr;
    HRESULT init = CoInitialize(NULL);
    if (FAILED(init))
        return init;
    hr = createCategoryRegister(&category->manager);
    // CoInitialize succeeded above, so it must be balanced before leaving; a caller doesn't call
    // releaseCategoryManager after a failure.
    if (FAILED(hr)) {
        category->manager = NULL;
        CoUninitialize();
        return hr;
    }
    category->initialisedHere = true;
    return hr;
}

void releaseCategoryManager(CategoryManager *category)
{
    // The interface is released before CoUninitialize, which may unload the server that implements
    // it. Both fields are reset, so a second call does nothing.
    if (category->manager)
        category->manager->Release();
    category->manager = NULL;
    if (category->initialisedHere)
        CoUninitialize();
    category->initialisedHere = false;
}

/* path, or path\subkey, into a REGISTRATION_PATH_SIZE buffer; false when it doesn't fit. */
bool composeKeyPath(char *out, const char *path, const char *subkey)
{
    int length = subkey ? snprintf(out, REGISTRATION_PATH_SIZE, "%s\\%s", path, subkey)
                        : snprintf(out, REGISTRATION_PATH_SIZE, "%s", path);
    // snprintf returns the length the full text would need, so a result equal to the buffer size
    // already means that the last character was lost to the zero.
    return length >= 0 && length < REGISTRATION_PATH_SIZE;
}

void setTextValue(HKEY key, const char *valueName, const char *text)
{
    // The stored size of a REG_SZ value includes its terminating zero, hence the added one.
    RegSetValueExA(key, valueName, 0, REG_SZ, (const BYTE *)text, (DWORD)strlen(text) + 1);
}

bool isEmpty(const char *text)
{
    return !text || !text[0];
}

/* The keys a ProgID gets must fit, and the name must be one key, not a path. */
bool isUsableProgId(const char *progId)
{
    char path[REGISTRATION_PATH_SIZE];
    // "CurVer" is the longest subkey written below a ProgID ("CLSID" is one shorter), so if this
    // path fits the others do too.
    return !isEmpty(progId) && !strchr(progId, '\\') && composeKeyPath(path, progId, "CurVer");
}

// Texts and HKEY_CLASSES_ROOT paths composed once by composeClassKeys and then shared by the write
// helpers. The AppID key reuses the class identifier.
struct ClassKeys {
    char clsid[GUID_TEXT_SIZE];
    char libid[GUID_TEXT_SIZE];
    char classKey[REGISTRATION_PATH_SIZE];
    char appKey[REGISTRATION_PATH_SIZE];
    char serverKey[REGISTRATION_PATH_SIZE];
    char typeLibKey[REGISTRATION_PATH_SIZE];
};

// Fills the structure before anything is written to the registry. The two converters report
// differently: classIdText gives an HRESULT, guidText a character count in which 0 is failure.
HRESULT composeClassKeys(REFCLSID clsid, REFGUID libid, ClassKeys *keys)
{
    HRESULT hr = classIdText(clsid, keys->clsid, sizeof keys->clsid);
    if (FAILED(hr))
        return hr;
    if (!guidText(libid, keys->libid, sizeof keys->libid))
        return E_UNEXPECTED;
    snprintf(keys->classKey, sizeof keys->classKey, "CLSID\\%s", keys->clsid);
    snprintf(keys->appKey, sizeof keys->appKey, "AppID\\%s", keys->clsid);
    snprintf(keys->serverKey, sizeof keys->serverKey, "%s\\InprocServer32", keys->classKey);
    snprintf(keys->typeLibKey, sizeof keys->typeLibKey, "%s\\TypeLib", keys->classKey);
    return S_OK;
}

// The order matters: setClassesValue opens a key but doesn't create it, so both keys are created
// before their values are set. The && chain stops at the first failure and keeps what was written.
bool writeClassAndAppKeys(const ClassKeys *keys, const char *friendlyName)
{
    return createClassesKey(keys->classKey, NULL, friendlyName) &&
           createClassesKey(keys->appKey, NULL, friendlyName) &&
           setClassesValue(keys->classKey, "AppID", keys->clsid) &&
           setClassesValue(keys->appKey, "DllSurrogate", "");
}

/* A module name naming an executable (case-sensitive) is served out of process. */
bool writeServerKey(const ClassKeys *keys, const char *moduleName, const char *modulePath,
                    const char *threadingModel)
{
    // For an executable the threading model is not used. For a library it is a value inside
    // InprocServer32, so that key is created first.
    if (strstr(moduleName, ".exe"))
        return createClassesKey(keys->classKey, "LocalServer32", modulePath);
    return createClassesKey(keys->classKey, "InprocServer32", modulePath) &&
           setClassesValue(keys->serverKey, "ThreadingModel", threadingModel);
}

bool writeIdentityKeys(const ClassKeys *keys, uint16_t major, uint16_t minor,
                       const char *versionIndependentProgId, const char *progId)
{
    // The longest text, "65535.65535", takes 12 bytes with its zero. Major 1 and minor 10 are
    // written as "1.10", which readVersionText takes apart into 1 and 10 again.
    char version[16];
    snprintf(version, sizeof version, "%u.%u", (unsigned)major, (unsigned)minor);
    return createClassesKey(keys->classKey, "ProgID", progId) &&
           createClassesKey(keys->classKey, "VersionIndependentProgID",
                            versionIndependentProgId) &&
           createClassesKey(keys->classKey, "TypeLib", keys->libid) &&
           setClassesValue(keys->typeLibKey, "Version", version);
}

// Both names lead to the class through their CLSID subkeys; the version-independent one also names
// the current version in CurVer. isUsableProgId has to have accepted both names before this runs.
bool writeProgIdKeys(const ClassKeys *keys, const char *friendlyName,
                     const char *versionIndependentProgId, const char *progId)
{
    return createClassesKey(versionIndependentProgId, NULL, friendlyName) &&
           createClassesKey(versionIndependentProgId, "CLSID", keys->clsid) &&
           createClassesKey(versionIndependentProgId, "CurVer", progId) &&
           createClassesKey(progId, NULL, friendlyName) &&
           createClassesKey(progId, "CLSID", keys->clsid);
}

/* A missing key counts as deleted; an absent name has nothing to delete. */
bool deleteTreeIfAny(const char *path)
{
    if (isEmpty(path))
        return true;
    LONG result = deleteKeyTree(HKEY_CLASSES_ROOT, path);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// Makes sure the category exists, registers the server, then joins the two. There is no rollback:
// if the last step fails, the category and the server keys stay, and the caller gets the failing
// step's status.
HRESULT registerPackagerComponent(REFGUID category, const wchar_t *description,
                                  const char *moduleName, REFCLSID clsid, REFGUID libid,
                                  uint16_t major, uint16_t minor, const char *friendlyName,
                                  const char *versionIndependentProgId, const char *progId)
{
    if (!isCategoryRegistered(category)) {
        HRESULT hr = registerCategory(category, description);
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = registerServer(moduleName, clsid, libid, major, minor, friendlyName,
                                versionIndependentProgId, progId, "Both");
    if (FAILED(hr))
        return hr;
    return setClassCategory(category, clsid, true);
}

void removeSheetPackagerMembership(REFCLSID clsid)
{
    CategoryManager category;
    if (FAILED(acquireCategoryManager(&category)))
        return;
    // The call takes a pointer to an array of categories, so a local copy serves as an array of
    // one. Its result is dropped: unregisterLibrary carries on with the class either way.
    CATID sheet = SHEET_PACKAGER_CATEGORY;
    category.manager->UnRegisterClassImplCategories(clsid, 1, &sheet);
    releaseCategoryManager(&category);
}

const char *skipGuidSeparators(const char *p)
{
    while (*p == ' ' || *p == '\t' || *p == '-')
        ++p;
    return p;
}

bool atGuidEnd(const char *p)
{
    // A closing brace ends the text like the zero does, so parseGuidText refuses digits that run
    // out before it.
    return !*p || *p == '}';
}

} // namespace

// On entry *length is the buffer size in bytes, which must count the terminating zero: 39 is the
// least that works. Returns 0 on success, -1 for a null argument, -2 when no identifier could be
// made and -3 when the buffer is too small.
int newGuidText(char *text, int32_t *length)
{
    if (!text || !length)
        return -1;
    GUID guid;
    if (FAILED(CoCreateGuid(&guid)))
        return -2;
    wchar_t wide[GUID_TEXT_SIZE];
    int32_t characters = StringFromGUID2(guid, wide, GUID_TEXT_SIZE);
    // StringFromGUID2 counts the zero, so a caller refused with -3 finds 39 in *length. After
    // success *length is the wcstombs count, which leaves the zero out: 38.
    if (*length < characters) {
        *length = characters;
        return -3;
    }
    *length = (int32_t)wcstombs(text, wide, (size_t)*length);
    return 0;
}

// The buffer needs 39 bytes although the result takes 37, because the braced text is made in it
// first.
char *newGuidTextBare(char *text, int32_t size)
{
    int32_t length = size;
    // The lower bound also catches a failed conversion, which newGuidText stores as a length of
    // -1.
    if (newGuidText(text, &length) != 0 || length < 2)
        return NULL;
    // Source and target overlap, hence memmove. Of 38 characters the 36 between the braces move
    // one place left, and the zero at index 36 cuts off the rest.
    memmove(text, text + 1, (size_t)length - 2);
    text[length - 2] = '\0';
    return text;
}

HRESULT classIdText(REFGUID guid, char *text, size_t size)
{
    if (!text || size == 0)
        return E_INVALIDARG;
    // Emptied before the size check, so a refused call leaves an empty text rather than old
    // contents.
    text[0] = '\0';
    if (size < GUID_TEXT_SIZE)
        return E_INVALIDARG;
    LPOLESTR wide = NULL;
    HRESULT hr = StringFromCLSID(guid, &wide);
    if (FAILED(hr))
        return hr;
    // With at least GUID_TEXT_SIZE bytes of room wcstombs stores the terminating zero as well.
    size_t converted = wcstombs(text, wide, size);
    CoTaskMemFree(wide);
    if (converted == (size_t)-1) {
        text[0] = '\0';
        return E_UNEXPECTED;
    }
    return S_OK;
}

// The same text as classIdText, made in a local buffer instead of a COM allocation. Returns the
// number of characters without the zero, so 0 means failure and the result can be tested as a
// condition.
size_t guidText(REFGUID guid, char *text, size_t size)
{
    if (!text || size == 0)
        return 0;
    text[0] = '\0';
    if (size < GUID_TEXT_SIZE)
        return 0;
    wchar_t wide[GUID_TEXT_SIZE];
    if (!StringFromGUID2(guid, wide, GUID_TEXT_SIZE))
        return 0;
    size_t converted = wcstombs(text, wide, size);
    if (converted == (size_t)-1) {
        text[0] = '\0';
        return 0;
    }
    return converted;
}

// Reads an identifier with or without braces and returns 1 when all its groups were there. On 0
// the output may hold the groups read so far, so callers must not use it.
int parseGuidText(const char *text, GUID *guid)
{
    if (!guid)
        return 0;
    memset(guid, 0, sizeof *guid);
    if (!text)
        return 0;
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '{' || *p == '}' || *p == '-')
        ++p;
    if (!*p)
        return 0;
    char *end;
    // strtoul runs on until a character that is no hex digit, so the hyphens after the first three
    // groups are required: they mark where each number ends.
    guid->Data1 = strtoul(p, &end, 16);
    p = end;
    unsigned short *words[] = {&guid->Data2, &guid->Data3};
    for (unsigned short *word : words) {
        p = skipGuidSeparators(p);
        if (atGuidEnd(p))
            return 0;
        *word = (unsigned short)(strtoul(p, &end, 16) & 0xFFFF);
        p = end;
    }
    // The last eight bytes are read two digits at a time with separators skipped.
    // "C000-000000000046" gives C0 and 00, passes the hyphen, then gives five zero bytes and 46.
    // Text after the sixteenth digit is not looked at.
    for (unsigned char &byte : guid->Data4) {
        char digits[3] = {0, 0, 0};
        for (int i = 0; i < 2; ++i) {
            p = skipGuidSeparators(p);
            if (atGuidEnd(p))
                return 0;
            digits[i] = *p++;
        }
        byte = (unsigned char)strtoul(digits, NULL, 16);
    }
    return 1;
}

/* An empty path would name the parent itself: refused, never emptied. */
LONG deleteKeyTree(HKEY parent, const char *path)
{
    if (!parent || isEmpty(path))
        return ERROR_INVALID_PARAMETER;
    HKEY key;
    LONG result = RegOpenKeyExA(parent, path, 0, KEY_ALL_ACCESS, &key);
    if (result != ERROR_SUCCESS)
        return result;
    char child[REGISTRATION_SUBKEY_NAME_SIZE];
    for (;;) {
        // Reset on each round, because RegEnumKeyExA replaces it with the length of the name it
        // returned.
        DWORD size = sizeof child;
        // Index 0 is asked for each time: deleting a child moves the others down, so a rising
        // index would skip some. A failure other than running out of children also ends the loop;
        // RegDeleteKeyA then refuses the key if it still has subkeys.
        if (RegEnumKeyExA(key, 0, child, &size, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        result = deleteKeyTree(key, child);
        // The first child that can't be deleted stops the work. Its siblings already removed stay
        // removed, and each level closes its own key on the way out.
        if (result != ERROR_SUCCESS) {
            RegCloseKey(key);
            return result;
        }
    }
    RegCloseKey(key);
    return RegDeleteKeyA(parent, path);
}

// Opens the key if it exists and creates it otherwise, along with missing parents. A null text
// leaves the default value as it was, and the call still returns 1.
int createClassesKey(const char *path, const char *subkey, const char *text)
{
    char full[REGISTRATION_PATH_SIZE];
    if (isEmpty(path) || !composeKeyPath(full, path, subkey))
        return 0;
    HKEY key;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, full, 0, NULL, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return 0;
    if (text)
        setTextValue(key, NULL, text);
    RegCloseKey(key);
    return 1;
}

// Works on an existing key and returns 0 if there is none, so createClassesKey comes first.
int setClassesValue(const char *path, const char *valueName, const char *text)
{
    if (isEmpty(path))
        return 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    if (text)
        setTextValue(key, valueName, text);
    RegCloseKey(key);
    return 1;
}

HRESULT registerCategory(REFGUID category, const wchar_t *description)
{
    // wcsnlen looks at no more than the limit, so an unterminated text isn't read beyond it. A
    // text as long as the limit is refused too, since it would leave no place for the zero.
    if (description && wcsnlen(description, REGISTRATION_DESCRIPTION_LIMIT) >=
                           REGISTRATION_DESCRIPTION_LIMIT)
        return E_INVALIDARG;
    CategoryManager manager;
    HRESULT hr = acquireCategoryManager(&manager);
    if (FAILED(hr))
        return hr;
    CATEGORYINFO info;
    memset(&info, 0, sizeof info);
    info.catid = category;
    info.lcid = 1033;
    wcsncpy(info.szDescription, description ? description : L"",
            REGISTRATION_DESCRIPTION_LIMIT);
    hr = manager.manager->RegisterCategories(1, &info);
    releaseCategoryManager(&manager);
    return hr;
}

HRESULT unregisterCategory(REFGUID category)
{
    CategoryManager manager;
    HRESULT hr = acquireCategoryManager(&manager);
    if (FAILED(hr))
        return hr;
    CATID id = category;
    hr = manager.manager->UnRegisterCategories(1, &id);
    releaseCategoryManager(&manager);
    // Success codes other than S_OK are folded into S_OK.
    return FAILED(hr) ? hr : S_OK;
}

bool isCategoryRegistered(REFGUID category)
{
    char id[GUID_TEXT_SIZE + 1];
    char path[REGISTRATION_PATH_SIZE];
    // Looks for the category's registry key directly, so COM need not be initialised. A key that
    // can't be opened for another reason also reads as absent, and registerPackagerComponent then
    // registers the category again.
    if (!guidText(category, id, sizeof id) ||
        !composeKeyPath(path, "Component Categories", id))
        return false;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

HRESULT setClassCategory(REFGUID category, REFCLSID clsid, bool member)
{
    CategoryManager manager;
    HRESULT hr = acquireCategoryManager(&manager);
    if (FAILED(hr))
        return hr;
    CATID id = category;
    // One function for both directions: member true adds the class to the category, false takes it
    // out. The description of the category is not touched.
    hr = member ? manager.manager->RegisterClassImplCategories(clsid, 1, &id)
                : manager.manager->UnRegisterClassImplCategories(clsid, 1, &id);
    releaseCategoryManager(&manager);
    return hr;
}

HRESULT registerSheetPackagerCategory(void)
{
    return registerCategory(SHEET_PACKAGER_CATEGORY, SHEET_PACKAGER_DESCRIPTION);
}

HRESULT registerObjectPackagerCategory(void)
{
    return registerCategory(OBJECT_PACKAGER_CATEGORY, OBJECT_PACKAGER_DESCRIPTION);
}

HRESULT unregisterSheetPackagerCategory(void)
{
    return unregisterCategory(SHEET_PACKAGER_CATEGORY);
}

HRESULT unregisterObjectPackagerCategory(void)
{
    return unregisterCategory(OBJECT_PACKAGER_CATEGORY);
}

bool isSheetPackagerCategoryRegistered(void)
{
    return isCategoryRegistered(SHEET_PACKAGER_CATEGORY);
}

bool isObjectPackagerCategoryRegistered(void)
{
    return isCategoryRegistered(OBJECT_PACKAGER_CATEGORY);
}

HRESULT setSheetPackagerClass(REFCLSID clsid, bool member)
{
    return setClassCategory(SHEET_PACKAGER_CATEGORY, clsid, member);
}

HRESULT setObjectPackagerClass(REFCLSID clsid, bool member)
{
    return setClassCategory(OBJECT_PACKAGER_CATEGORY, clsid, member);
}

/*
** Every argument is checked before the first write, so a refused request
** leaves nothing behind; a write that fails later keeps what came before.
*/
HRESULT registerServer(const char *moduleName, REFCLSID clsid, REFGUID libid, uint16_t major,
                       uint16_t minor, const char *friendlyName,
                       const char *versionIndependentProgId, const char *progId,
                       const char *threadingModel)
{
    if (isEmpty(moduleName) || !isUsableProgId(versionIndependentProgId) ||
        !isUsableProgId(progId))
        return E_INVALIDARG;
    // Finds a module already loaded in this process and doesn't load one, so the server has to be
    // running or loaded when it is registered.
    HMODULE module = GetModuleHandleA(moduleName);
    if (!module)
        return E_FAIL;
    char modulePath[REGISTRATION_MODULE_PATH_SIZE];
    DWORD length = GetModuleFileNameA(module, modulePath, sizeof modulePath);
    if (length == 0)
        return E_UNEXPECTED;
    // GetModuleFileNameA returns the buffer size when it had to cut the path, so a length equal to
    // the size is refused as well.
    if (length >= sizeof modulePath)
        return E_INVALIDARG;
    ClassKeys keys;
    HRESULT hr = composeClassKeys(clsid, libid, &keys);
    if (FAILED(hr))
        return hr;
    // The first group creates the class key that the next two write below. A failed write is
    // reported as E_ACCESSDENIED whatever its cause.
    bool written = writeClassAndAppKeys(&keys, friendlyName) &&
                   writeServerKey(&keys, moduleName, modulePath, threadingModel) &&
                   writeIdentityKeys(&keys, major, minor, versionIndependentProgId, progId) &&
                   writeProgIdKeys(&keys, friendlyName, versionIndependentProgId, progId);
    return written ? S_OK : E_ACCESSDENIED;
}

HRESULT unregisterServer(REFCLSID clsid, const char *versionIndependentProgId,
                         const char *progId)
{
    const char *names[] = {versionIndependentProgId, progId};
    // Checked before the first deletion: a name with a backslash would lead deleteKeyTree to a key
    // deeper in the registry. Null names pass here and are skipped later.
    for (const char *name : names)
        if (name && strchr(name, '\\'))
            return E_INVALIDARG;
    char clsidText[GUID_TEXT_SIZE];
    HRESULT hr = classIdText(clsid, clsidText, sizeof clsidText);
    if (FAILED(hr))
        return hr;
    char classKey[REGISTRATION_PATH_SIZE];
    char appKey[REGISTRATION_PATH_SIZE];
    snprintf(classKey, sizeof classKey, "CLSID\\%s", clsidText);
    snprintf(appKey, sizeof appKey, "AppID\\%s", clsidText);
    const char *trees[] = {classKey, appKey, versionIndependentProgId, progId};
    // Stops at the first tree that can't be deleted and leaves the later ones. The call can be
    // repeated, because trees already gone count as deleted.
    for (const char *tree : trees)
        if (!deleteTreeIfAny(tree))
            return E_FAIL;
    return S_OK;
}

HRESULT registerSheetPackagerComponent(const char *moduleName, REFCLSID clsid, REFGUID libid,
                                       uint16_t major, uint16_t minor,
                                       const char *friendlyName,
                                       const char *versionIndependentProgId,
                                       const char *progId)
{
    return registerPackagerComponent(SHEET_PACKAGER_CATEGORY, SHEET_PACKAGER_DESCRIPTION,
                                     moduleName, clsid, libid, major, minor, friendlyName,
                                     versionIndependentProgId, progId);
}

HRESULT registerObjectPackagerComponent(const char *moduleName, REFCLSID clsid, REFGUID libid,
                                        uint16_t major, uint16_t minor,
                                        const char *friendlyName,
                                        const char *versionIndependentProgId,
                                        const char *progId)
{
    return registerPackagerComponent(OBJECT_PACKAGER_CATEGORY, OBJECT_PACKAGER_DESCRIPTION,
                                     moduleName, clsid, libid, major, minor, friendlyName,
                                     versionIndependentProgId, progId);
}

HRESULT unregisterSheetPackagerComponent(REFCLSID clsid, const char *versionIndependentProgId,
                                         const char *progId)
{
    // Membership is withdrawn while the class key still exists. The result is dropped, so a
    // category failure doesn't keep the server registered.
    setSheetPackagerClass(clsid, false);
    return unregisterServer(clsid, versionIndependentProgId, progId);
}

HRESULT unregisterObjectPackagerComponent(REFCLSID clsid,
                                          const char *versionIndependentProgId,
                                          const char *progId)
{
    // As for sheet packagers: category first, its result dropped, then the server keys, whose
    // status is returned.
    setObjectPackagerClass(clsid, false);
    return unregisterServer(clsid, versionIndependentProgId, progId);
}

/*
** An identifier text that doesn't read whole would name some other,
** partly zero identifier: that library or class is left alone.
*/
HRESULT unregisterLibrary(const LibraryInfo *library)
{
    if (!library)
        return E_INVALIDARG;
    GUID libid;
    // Results of the individual removals are not collected here or in the loop below, so one
    // failure doesn't stop the rest and S_OK means that the list was walked.
    if (parseGuidText(library->libid, &libid))
        UnRegisterTypeLib(libid, library->major, library->minor, 0, SYS_WIN32);
    for (const CoClassInfo *cls = library->coClasses; cls; cls = cls->next) {
        GUID clsid;
        if (!parseGuidText(cls->clsid, &clsid))
            continue;
        removeSheetPackagerMembership(clsid);
        // Passes the ProgIDs the record holds; empty ones are skipped, and the class and AppID
        // trees are removed all the same.
        unregisterServer(clsid, cls->versionIndependentProgId, cls->progId);
    }
    return S_OK;
}
