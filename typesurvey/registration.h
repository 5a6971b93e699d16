/*
** registration.h - writing and removing the registry entries of a
** packaged component class, its category membership, and undoing what a
** LibraryInfo lists.  Nothing in the module's entry point reaches these;
** the registration tool and the tests do.
**
** Everything writes under HKEY_CLASSES_ROOT in the process's own registry
** view.  Component and category operations return COM status codes; a
** request that would need a key path over REGISTRATION_PATH_SIZE bytes, a
** category description of REGISTRATION_DESCRIPTION_LIMIT wide characters
** or more, or an empty name is refused with E_INVALIDARG before anything
** is written.
*/
#ifndef TYPESURVEY_REGISTRATION_H
#define TYPESURVEY_REGISTRATION_H

#include <windows.h>
#include <objbase.h>
#include <stdint.h>

#include "records.h"

#define REGISTRATION_PATH_SIZE 1024
#define REGISTRATION_SUBKEY_NAME_SIZE 256
#define REGISTRATION_MODULE_PATH_SIZE 512
#define REGISTRATION_DESCRIPTION_LIMIT 128
/* A braced identifier text with its terminator. */
#define GUID_TEXT_SIZE 39

/* Identifier texts. */
/*
** A new braced GUID text: 0 (length gets the text's 38), -1 missing
** argument, -2 no GUID, -3 buffer under 39 bytes (length gets 39).
*/
int newGuidText(char *text, int32_t *length);
/* newGuidText without the braces; the buffer, or null on failure. */
char *newGuidTextBare(char *text, int32_t size);
/* S_OK, or the failure; the text is left empty on failure. */
HRESULT classIdText(REFGUID guid, char *text, size_t size);
/* Bytes converted, or 0 (empty text) when the buffer can't hold the text. */
size_t guidText(REFGUID guid, char *text, size_t size);
/* 1 when a whole GUID was read; otherwise 0 with the parts read so far. */
int parseGuidText(const char *text, GUID *guid);

/* Registry primitives under HKEY_CLASSES_ROOT. */
/* Deletes path and everything below it, deepest first; a system error code. */
LONG deleteKeyTree(HKEY parent, const char *path);
/* 1 when path[\subkey] could be created (default value set to text if given). */
int createClassesKey(const char *path, const char *subkey, const char *text);
/* 1 when the existing key could be opened (value set to text if given). */
int setClassesValue(const char *path, const char *valueName, const char *text);

/* Category operations. */
HRESULT registerCategory(REFGUID category, const wchar_t *description);
HRESULT unregisterCategory(REFGUID category);
bool isCategoryRegistered(REFGUID category);
HRESULT setClassCategory(REFGUID category, REFCLSID clsid, bool member);

HRESULT registerSheetPackagerCategory(void);
HRESULT registerObjectPackagerCategory(void);
HRESULT unregisterSheetPackagerCategory(void);
HRESULT unregisterObjectPackagerCategory(void);
bool isSheetPackagerCategoryRegistered(void);
bool isObjectPackagerCategoryRegistered(void);
HRESULT setSheetPackagerClass(REFCLSID clsid, bool member);
HRESULT setObjectPackagerClass(REFCLSID clsid, bool member);

/* Component operations.  The module name names a module loaded in this process. */
HRESULT registerServer(const char *moduleName, REFCLSID clsid, REFGUID libid, uint16_t major,
                       uint16_t minor, const char *friendlyName,
                       const char *versionIndependentProgId, const char *progId,
                       const char *threadingModel);
HRESULT unregisterServer(REFCLSID clsid, const char *versionIndependentProgId,
                         const char *progId);

HRESULT registerSheetPackagerComponent(const char *moduleName, REFCLSID clsid, REFGUID libid,
                                       uint16_t major, uint16_t minor,
                                       const char *friendlyName,
                                       const char *versionIndependentProgId,
                                       const char *progId);
HRESULT registerObjectPackagerComponent(const char *moduleName, REFCLSID clsid, REFGUID libid,
                                        uint16_t major, uint16_t minor,
                                        const char *friendlyName,
                                        const char *versionIndependentProgId,
                                        const char *progId);
HRESULT unregisterSheetPackagerComponent(REFCLSID clsid, const char *versionIndependentProgId,
                                         const char *progId);
HRESULT unregisterObjectPackagerComponent(REFCLSID clsid,
                                          const char *versionIndependentProgId,
                                          const char *progId);

/* Removes the library's registration and that of every class it lists. */
HRESULT unregisterLibrary(const LibraryInfo *library);

#endif
