/*
** walk.cpp - the type library walk.
*/
#include "walk.h"

#include <oleauto.h>
#include <stdlib.h>

#include "members.h"

// Converts by the current C locale, measuring first and then filling. On success the caller owns
// the result and releases it with free; on failure widePath is not set.
static HRESULT widenPath(const char *path, WCHAR **widePath)
{
    size_t length = mbstowcs(NULL, path, 0);
    if (length == 0 || length == (size_t)-1) {
        return E_FAIL;
    }
    WCHAR *wide = (WCHAR *)malloc((length + 1) * sizeof(WCHAR));
    if (!wide) {
        return E_OUTOFMEMORY;
    }
    // The count includes the terminator, so the converted text ends properly.
    if (mbstowcs(wide, path, length + 1) == (size_t)-1) {
        free(wide);
        return E_FAIL;
    }
    *widePath = wide;
    return S_OK;
}

static bool isInterfaceKind(TYPEKIND kind)
{
    return kind == TKIND_INTERFACE || kind == TKIND_DISPATCH;
}

/*
** Find-or-append by identifier; an interface whose registration can't
** be read leaves its link empty, so a later meeting asks again (of the
** memo, when the walk has one).
*/
static void addInterface(LibraryInfo *library, REFGUID iid, RegistrationMemo *memo)
{
    InterfaceInfo **slot = findInterfaceSlot(&library->interfaces, iid);
    // A filled slot is left alone, so an interface met both on its own and through a class is read
    // once.
    if (slot && !*slot) {
        recallInterfaceRegistration(memo, iid, slot);
    }
}

/*
** Source interfaces give the class's events, every other interface its
** methods and properties; each builder replaces its list, so the last
** interface of a role wins.
*/
static void walkImplementedType(ITypeInfo *classInfo, UINT index, LibraryInfo *library, CoClassInfo *coClass,
                                RegistrationMemo *memo)
{
    INT flags = 0;
    HREFTYPE reference = 0;
    ITypeInfo *referenced = NULL;
    // Each call needs what the one before it returned, and the chain stops at the first failure.
    // The reference is obtained last, so there is nothing to release here; only this interface is
    // skipped.
    if (FAILED(classInfo->GetImplTypeFlags(index, &flags)) ||
        FAILED(classInfo->GetRefTypeOfImplType(index, &reference)) ||
        FAILED(classInfo->GetRefTypeInfo(reference, &referenced))) {
        return;
    }
    TYPEATTR *attributes = NULL;
    if (FAILED(referenced->GetTypeAttr(&attributes))) {
        referenced->Release();
        return;
    }
    if (isInterfaceKind(attributes->typekind)) {
        // Entered here as well as in walkType, since a class may implement an interface that is
        // defined in another library.
        addInterface(library, attributes->guid, memo);
        if (flags & IMPLTYPEFLAG_FSOURCE) {
            readMethods(referenced, &coClass->events);
        } else {
            readMethods(referenced, &coClass->methods);
            readProperties(referenced, &coClass->properties);
        }
    }
    // The attributes belong to the type info, so they go back before the reference is dropped.
    referenced->ReleaseTypeAttr(attributes);
    referenced->Release();
}

/* A registered class is appended at the tail link, which then moves past it. */
static void walkClass(ITypeInfo *classInfo, const TYPEATTR *attributes, LibraryInfo *library,
                      CoClassInfo ***tail, RegistrationMemo *memo)
{
    // The record is stored straight into the tail link. When none arrives, tail doesn't move and
    // the next class uses the same link.
    if (recallClassRegistration(memo, attributes->guid, *tail) != 0 || !**tail) {
        return;
    }
    CoClassInfo *coClass = **tail;
    for (UINT index = 0; index < attributes->cImplTypes; ++index) {
        walkImplementedType(classInfo, index, library, coClass, memo);
    }
    *tail = &coClass->next;
}

static void walkType(ITypeLib *typeLib, UINT index, LibraryInfo *library, CoClassInfo ***tail,
                     RegistrationMemo *memo)
{
    ITypeInfo *typeInfo = NULL;
    // An unreadable type is skipped and the walk goes on with the next.
    if (FAILED(typeLib->GetTypeInfo(index, &typeInfo))) {
        return;
    }
    TYPEATTR *attributes = NULL;
    if (FAILED(typeInfo->GetTypeAttr(&attributes))) {
        typeInfo->Release();
        return;
    }
    // Other kinds, such as enumerations, records and aliases, add nothing to the record.
    if (isInterfaceKind(attributes->typekind)) {
        addInterface(library, attributes->guid, memo);
    } else if (attributes->typekind == TKIND_COCLASS) {
        walkClass(typeInfo, attributes, library, tail, memo);
    }
    typeInfo->ReleaseTypeAttr(attributes);
    typeInfo->Release();
}

HRESULT walkTypeLibrary(const char *path, LibraryInfo *library)
{
    return walkTypeLibraryWithMemo(path, library, NULL);
}

HRESULT walkTypeLibraryWithMemo(const char *path, LibraryInfo *library, RegistrationMemo *memo)
{
    if (!path || !library) {
        return E_INVALIDARG;
    }
    WCHAR *widePath = NULL;
    HRESULT hr = widenPath(path, &widePath);
    if (FAILED(hr)) {
        return hr;
    }
    ITypeLib *typeLib = NULL;
    hr = LoadTypeLibEx(widePath, REGKIND_NONE, &typeLib);
    free(widePath);
    if (FAILED(hr)) {
        return hr;
    }
    TLIBATTR *libraryAttributes = NULL;
    hr = typeLib->GetLibAttr(&libraryAttributes);
    // Up to this point the record is untouched, so a failed load leaves its version and lists as
    // they were.
    if (FAILED(hr)) {
        typeLib->Release();
        return hr;
    }
    library->major = libraryAttributes->wMajorVerNum;
    library->minor = libraryAttributes->wMinorVerNum;
    CoClassInfo **tail = &library->coClasses;
    // The record may already hold classes; new ones go after them. Holding the address of the
    // link, not of a node, makes an empty list need no special case.
    while (*tail) {
        tail = &(*tail)->next;
    }
    UINT count = typeLib->GetTypeInfoCount();
    for (UINT index = 0; index < count; ++index) {
        walkType(typeLib, index, library, &tail, memo);
    }
    typeLib->ReleaseTLibAttr(libraryAttributes);
    typeLib->Release();
    return hr;
}
