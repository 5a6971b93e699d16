/*
** discovery.cpp - the classes of the packager categories, filtered by
** ProgID, and the registered versions of the type libraries behind them.
**
** Failures below the category enumeration only drop the class or the
** library concerned; a library dropped this way is tried again by the
** next class that leads to it.
*/
#include "discovery.h"

#include <comcat.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "readers.h"
#include "walk.h"

#define VERSION_KEY_NAME_SIZE 128
#define LIBRARY_KEY_PATH_SIZE 64

namespace {

bool passesFilter(const char *versionIndependentProgId, const char *filter)
{
    if (!filter)
        return true;
    const char *first = versionIndependentProgId;
    while (*first == '.')
        ++first;
    size_t length = strcspn(first, ".");
    return length > 0 && strlen(filter) == length && strncmp(first, filter, length) == 0;
}

/*
** Whether the library the class names is listed already.  Such a class
** is skipped whatever the rest of its registration holds, so reading
** only its TypeLib value first spares the full read for every class
** after the first of each library.
*/
bool isLibraryOfClassListed(REFCLSID clsid, LibraryInfo **libraries)
{
    wchar_t wide[40];
    char text[40], path[LIBRARY_KEY_PATH_SIZE], libid[IDENTIFIER_TEXT_SIZE];
    if (!StringFromGUID2(clsid, wide, 40) || wcstombs(text, wide, sizeof text) == (size_t)-1)
        return false;
    snprintf(path, sizeof path, "CLSID\\%s\\TypeLib", text);
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    LONG result = readRegistryText(key, NULL, libid, sizeof libid);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return false;
    LibraryInfo **slot = findLibrarySlot(libraries, libid);
    return slot && *slot;
}

/*
** One class: listed when it reads, passes the filter and leads to a
** library not yet listed.  A class that the memo holds already (met
** earlier in the call, by a walk or by the other category) is recalled
** whole, which costs no registry read.
*/
void examineClass(REFCLSID clsid, const char *filter, int32_t major, int32_t minor, int walk,
                  LibraryInfo **libraries, RegistrationMemo *memo)
{
    if (!remembersClass(memo, clsid) && isLibraryOfClassListed(clsid, libraries))
        return;
    CoClassInfo *cls = NULL;
    if (recallClassRegistration(memo, clsid, &cls) == 0 && cls &&
        passesFilter(cls->versionIndependentProgId, filter)) {
        LibraryInfo **slot = findLibrarySlot(libraries, cls->libid);
        if (slot && !*slot)
            addLibraryVersionsWithMemo(cls->libid, major, minor, walk, slot, memo);
    }
    freeCoClassList(&cls);
}

int32_t clampSelector(int32_t value)
{
    if (value < 0)
        return 0;
    return value > 0xFFFF ? 0xFFFF : value;
}

/* The selection becomes the one version given. */
HRESULT selectOnly(VersionPair **selection, const VersionPair *version)
{
    freeVersionList(selection);
    HRESULT hr = newVersionPair(selection);
    if (SUCCEEDED(hr)) {
        (*selection)->major = version->major;
        (*selection)->minor = version->minor;
    }
    return hr;
}

HRESULT appendVersion(VersionPair **selection, const VersionPair *version)
{
    VersionPair **tail = selection;
    while (*tail)
        tail = &(*tail)->next;
    HRESULT hr = newVersionPair(tail);
    if (SUCCEEDED(hr)) {
        (*tail)->major = version->major;
        (*tail)->minor = version->minor;
    }
    return hr;
}

/* Visits the version keys in enumeration order and applies the selectors. */
HRESULT selectVersions(HKEY library, int32_t major, int32_t minor, VersionPair *candidate,
                       VersionPair *best, VersionPair **selection)
{
    for (DWORD index = 0;; ++index) {
        char name[VERSION_KEY_NAME_SIZE];
        DWORD size = sizeof name;
        if (RegEnumKeyExA(library, index, name, &size, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            return S_OK;
        candidate->major = candidate->minor = 0;
        if (name[0])
            readVersionText(name, &candidate->major, &candidate->minor);
        if (candidate->major == 0)
            continue;
        HRESULT hr = S_OK;
        if (major > 0) {
            if (candidate->major == major && candidate->minor == minor)
                return selectOnly(selection, candidate);
        } else if (major == 0) {
            if (candidate->major >= best->major && candidate->minor >= best->minor) {
                hr = selectOnly(selection, candidate);
                best->major = candidate->major;
                best->minor = candidate->minor;
            }
        } else {
            hr = appendVersion(selection, candidate);
        }
        if (FAILED(hr))
            return hr;
    }
}

/* One LibraryInfo for one selected version: description, 64-bit file, walk. */
HRESULT addLibraryVersion(HKEY library, const char *libid, const VersionPair *version,
                          int walk, LibraryInfo **slot, RegistrationMemo *memo)
{
    HRESULT hr = newLibraryInfo(slot);
    if (FAILED(hr))
        return hr;
    LibraryInfo *record = *slot;
    record->major = version->major;
    record->minor = version->minor;
    snprintf(record->libid, sizeof record->libid, "%s", libid);
    char versionKey[LIBRARY_KEY_PATH_SIZE];
    char fileKey[LIBRARY_KEY_PATH_SIZE];
    snprintf(versionKey, sizeof versionKey, "%d.%d", version->major, version->minor);
    snprintf(fileKey, sizeof fileKey, "%s\\0\\win64", versionKey);
    if (readSubkeyText(library, versionKey, record->name, sizeof record->name) != 0 ||
        readSubkeyText(library, fileKey, record->fileName, sizeof record->fileName) != 0)
        return E_FAIL;
    if (walk && FAILED(walkTypeLibraryWithMemo(record->fileName, record, memo)))
        return E_FAIL;
    return S_OK;
}

HRESULT addSelectedVersions(HKEY library, const char *libid, const VersionPair *selection,
                            int walk, LibraryInfo **link, RegistrationMemo *memo)
{
    for (const VersionPair *version = selection; version; version = version->next) {
        HRESULT hr = addLibraryVersion(library, libid, version, walk, link, memo);
        if (FAILED(hr))
            return hr;
        link = &(*link)->next;
    }
    return S_OK;
}

/*
** The first request decides COM: when the thread has no COM yet, it is
** initialised here and the request made once more.
*/
HRESULT openFirstEnumerator(IEnumGUID **classes, int category, bool *initialisedHere)
{
    HRESULT hr = openCategoryEnumerator(classes, category);
    if (SUCCEEDED(hr))
        return hr;
    if (hr == CO_E_NOTINITIALIZED) {
        HRESULT init = CoInitialize(NULL);
        if (FAILED(init))
            return init;
        *initialisedHere = true;
    }
    return openCategoryEnumerator(classes, category);
}

void releaseEnumerators(IEnumGUID **enumerators, int count)
{
    for (int i = 0; i < count; ++i)
        if (enumerators[i])
            enumerators[i]->Release();
}

/*
** One enumerator per selected category, in selection order.  The
** manager of this platform delivers, for several implemented categories
** in one request, only the classes that implement all of them; asking
** category by category gives the classes of either.
*/
HRESULT openEnumerators(int categories, IEnumGUID **enumerators, int *count,
                        bool *initialisedHere)
{
    const int bits[] = {SHEET_PACKAGER_SELECTION, OBJECT_PACKAGER_SELECTION};
    *count = 0;
    for (int bit : bits) {
        if (!(categories & bit))
            continue;
        enumerators[*count] = NULL;
        HRESULT hr = *count == 0
                         ? openFirstEnumerator(&enumerators[*count], bit, initialisedHere)
                         : openCategoryEnumerator(&enumerators[*count], bit);
        if (FAILED(hr)) {
            releaseEnumerators(enumerators, *count);
            *count = 0;
            return hr;
        }
        ++*count;
    }
    return *count > 0 ? S_OK : E_INVALIDARG;
}

void examineClasses(IEnumGUID *classes, const char *filter, int32_t major, int32_t minor,
                    int walk, LibraryInfo **libraries, RegistrationMemo *memo)
{
    while (classes) {
        GUID clsid;
        ULONG fetched = 0;
        classes->Next(1, &clsid, &fetched);
        if (fetched == 0)
            return;
        examineClass(clsid, filter, major, minor, walk, libraries, memo);
    }
}

} // namespace

/* With no category selected there is nothing to ask for: refused. */
HRESULT openCategoryEnumerator(IEnumGUID **enumerator, int categories)
{
    if (!enumerator)
        return E_INVALIDARG;
    CATID list[2];
    ULONG count = 0;
    if (categories & SHEET_PACKAGER_SELECTION)
        list[count++] = SHEET_PACKAGER_CATEGORY;
    if (categories & OBJECT_PACKAGER_SELECTION)
        list[count++] = OBJECT_PACKAGER_CATEGORY;
    if (count == 0)
        return E_INVALIDARG;
    ICatInformation *information = NULL;
    HRESULT hr = CoCreateInstance(CATEGORIES_MANAGER_CLASS, NULL, CLSCTX_INPROC_SERVER,
                                  CATEGORY_INFORMATION_INTERFACE, (void **)&information);
    if (FAILED(hr))
        return hr;
    *enumerator = NULL;
    hr = information->EnumClassesOfCategories(count, list, 0, NULL, enumerator);
    information->Release();
    return hr;
}

HRESULT collectLibraries(const char *filter, int32_t major, int32_t minor, int walk,
                         int categories, LibraryInfo **libraries)
{
    if (!libraries)
        return E_INVALIDARG;
    *libraries = NULL;
    IEnumGUID *enumerators[2];
    int count = 0;
    bool initialisedHere = false;
    HRESULT hr = openEnumerators(categories, enumerators, &count, &initialisedHere);
    if (SUCCEEDED(hr)) {
        /* Without memory for a memo every meeting reads the registry: slower, the same list. */
        RegistrationMemo *memo = NULL;
        newRegistrationMemo(&memo);
        for (int i = 0; i < count; ++i)
            examineClasses(enumerators[i], filter, major, minor, walk, libraries, memo);
        freeRegistrationMemo(&memo);
        releaseEnumerators(enumerators, count);
    }
    if (initialisedHere)
        CoUninitialize();
    return hr;
}

HRESULT addLibraryVersions(const char *libid, int32_t major, int32_t minor, int walk,
                           LibraryInfo **link)
{
    return addLibraryVersionsWithMemo(libid, major, minor, walk, link, NULL);
}

HRESULT addLibraryVersionsWithMemo(const char *libid, int32_t major, int32_t minor, int walk,
                                   LibraryInfo **link, RegistrationMemo *memo)
{
    if (!libid || !link)
        return E_INVALIDARG;
    *link = NULL;
    char path[LIBRARY_KEY_PATH_SIZE];
    int length = snprintf(path, sizeof path, "TypeLib\\%s", libid);
    if (!libid[0] || length < 0 || length >= (int)sizeof path)
        return E_INVALIDARG;
    HKEY library;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &library) != ERROR_SUCCESS)
        return E_FAIL;
    if (major > 0) {
        major = clampSelector(major);
        minor = clampSelector(minor);
    }
    VersionPair *candidate = NULL, *best = NULL, *selection = NULL;
    HRESULT hr = newVersionPair(&candidate);
    if (SUCCEEDED(hr))
        hr = newVersionPair(&best);
    if (SUCCEEDED(hr))
        hr = selectVersions(library, major, minor, candidate, best, &selection);
    if (SUCCEEDED(hr))
        hr = addSelectedVersions(library, libid, selection, walk, link, memo);
    RegCloseKey(library);
    freeVersionList(&candidate);
    freeVersionList(&best);
    freeVersionList(&selection);
    if (FAILED(hr))
        freeLibraryList(link);
    return hr;
}
