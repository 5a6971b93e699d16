/*
** members.cpp - member extraction from an interface description.
*/
#include "members.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* What one function index gives: its description and its names. */
struct FunctionEntry {
    // Owned by the type information: it must go back through ReleaseFuncDesc on the same
    // ITypeInfo, not through free.
    FUNCDESC *description;
    // A heap array of separately owned strings. Index 0 is the function's own name and index k is
    // the name of parameter k - 1.
    BSTR *names;
    UINT nameCount;
};

// Matched by exact name alone, so a method of an interface's own that bears one of these names is
// left out too.
static const WCHAR *const standardMethodNames[] = {
    L"QueryInterface", L"AddRef", L"Release", L"GetTypeInfoCount",
    L"GetTypeInfo", L"GetIDsOfNames", L"Invoke",
};

/*
** Names longer than the field are cut at the last whole character that
** fits; characters that the locale can't express become "?", so the
** field always holds a terminated text.
*/
static void copyWideText(char *text, size_t size, const WCHAR *wide)
{
    if (!wide) {
        text[0] = '\0';
        return;
    }
    // At most size - 1 bytes are written, which keeps the last byte for the terminator. wcstombs
    // adds none when the text fills that room: with size 4, "abcdef" gives length 3 and the zero
    // goes to text[3].
    size_t length = wcstombs(text, wide, size - 1);
    if (length != (size_t)-1) {
        text[length] = '\0';
        return;
    }
    // One character couldn't be converted, so the text is built again from its start, one
    // character at a time, with "?" in place of each such character.
    size_t used = 0;
    for (; *wide; ++wide) {
        char bytes[MB_LEN_MAX];
        int count = wctomb(bytes, *wide);
        if (count < 0) {
            bytes[0] = '?';
            count = 1;
        }
        // Tested before copying, so a multibyte character is either stored whole or not at all.
        if (used + count > size - 1) {
            break;
        }
        memcpy(text + used, bytes, count);
        used += count;
    }
    text[used] = '\0';
}

static bool isStandardMethodName(const WCHAR *name)
{
    for (const WCHAR *standard : standardMethodNames) {
        if (wcscmp(name, standard) == 0) {
            return true;
        }
    }
    return false;
}

// Reads names[0] without a test, which holds because openFunction succeeds only when that name is
// present.
static bool isPlainMethod(const FunctionEntry *entry)
{
    return entry->description->invkind == INVOKE_FUNC && !isStandardMethodName(entry->names[0]);
}

static bool isPropertyAccessor(const FunctionEntry *entry)
{
    INVOKEKIND kind = entry->description->invkind;
    bool accessor = kind == INVOKE_PROPERTYGET || kind == INVOKE_PROPERTYPUT || kind == INVOKE_PROPERTYPUTREF;
    return accessor && wcscmp(entry->names[0], L"QXFlags") != 0;
}

// Copes with a half-opened entry, which is why openFunction can call it on its own failures. The
// fields are cleared so that a second call releases nothing twice.
static void closeFunction(ITypeInfo *typeInfo, FunctionEntry *entry)
{
    if (entry->names) {
        for (UINT i = 0; i < entry->nameCount; ++i) {
            SysFreeString(entry->names[i]);
        }
        free(entry->names);
    }
    if (entry->description) {
        typeInfo->ReleaseFuncDesc(entry->description);
    }
    entry->description = NULL;
    entry->names = NULL;
    entry->nameCount = 0;
}

/*
** The description and names of one function; false (with nothing held)
** when either can't be had or no name comes back.
*/
static bool openFunction(ITypeInfo *typeInfo, UINT index, FunctionEntry *entry, HRESULT *status)
{
    entry->description = NULL;
    entry->names = NULL;
    entry->nameCount = 0;
    *status = typeInfo->GetFuncDesc(index, &entry->description);
    if (!entry->description) {
        return false;
    }
    // Room for the function's name and one name per parameter: 3 parameters ask for 4 names. The
    // zeroed array lets closeFunction pass over entries that were never filled.
    UINT capacity = (UINT)entry->description->cParams + 1;
    entry->names = (BSTR *)calloc(capacity, sizeof(BSTR));
    if (!entry->names) {
        *status = E_OUTOFMEMORY;
        closeFunction(typeInfo, entry);
        return false;
    }
    UINT filled = 0;
    *status = typeInfo->GetNames(entry->description->memid, entry->names, capacity, &filled);
    entry->nameCount = filled <= capacity ? filled : capacity;
    if (FAILED(*status) || entry->nameCount == 0 || !entry->names[0]) {
        closeFunction(typeInfo, entry);
        return false;
    }
    return true;
}

// Strips pointer levels until a type that is not a pointer is reached: VT_PTR to VT_PTR to VT_BSTR
// gives type VT_BSTR and depth 2. A VT_PTR without a target ends the loop and is itself the type.
static void readTypeDescription(const TYPEDESC *description, uint16_t *type, int32_t *depth)
{
    int32_t levels = 0;
    while (description->vt == VT_PTR && description->lptdesc) {
        ++levels;
        description = description->lptdesc;
    }
    *type = description->vt;
    *depth = levels;
}

/* The named parameters into the member's list; false if a record can't be made. */
static bool readParams(const FunctionEntry *entry, MemberInfo *member, HRESULT *status)
{
    ParamInfo **tail = &member->params;
    // Starts at 1 because index 0 names the function. The parameter descriptions have no such
    // entry, hence k - 1 below: names[2] belongs to lprgelemdescParam[1].
    for (UINT k = 1; k < entry->nameCount; ++k) {
        if (!entry->names[k]) {
            continue;
        }
        *status = newParamInfo(tail);
        if (FAILED(*status)) {
            return false;
        }
        const ELEMDESC *element = &entry->description->lprgelemdescParam[k - 1];
        copyWideText((*tail)->name, sizeof (*tail)->name, entry->names[k]);
        (*tail)->flags = element->paramdesc.wParamFlags;
        readTypeDescription(&element->tdesc, &(*tail)->type, &(*tail)->pointerDepth);
        tail = &(*tail)->next;
    }
    return true;
}

/*
** A MemberInfo for one function made into the slot and filled; false if
** a record can't be made (what was made stays in the slot).
*/
static bool buildMember(ITypeInfo *typeInfo, const TYPEATTR *attributes, const FunctionEntry *entry,
                        MemberInfo **slot, HRESULT *status)
{
    *status = newMemberInfo(slot);
    if (FAILED(*status)) {
        return false;
    }
    MemberInfo *member = *slot;
    // Counts the names that came back after the function's own, not the parameters declared: 3
    // names give 2. A null name is counted here although readParams makes no record for it.
    member->paramCount = (int32_t)entry->nameCount - 1;
    copyWideText(member->name, sizeof member->name, entry->names[0]);
    // A failed lookup doesn't stop the build. Its status stays in force only until a later step,
    // such as making the first parameter record, overwrites it.
    MEMBERID dispid = 0;
    *status = typeInfo->GetIDsOfNames(&entry->names[0], 1, &dispid);
    member->dispid = (int32_t)dispid;
    // The text form of a GUID has 32 digits, 4 hyphens and 2 braces, which with the terminator
    // makes 39 characters.
    WCHAR iid[39];
    if (StringFromGUID2(attributes->guid, iid, 39) > 0) {
        copyWideText(member->iid, sizeof member->iid, iid);
    }
    readTypeDescription(&entry->description->elemdescFunc.tdesc, &member->returnType,
                        &member->returnPointerDepth);
    return readParams(entry, member, status);
}

HRESULT readMethods(ITypeInfo *typeInfo, MemberInfo **slot)
{
    if (!typeInfo || !slot) {
        return E_INVALIDARG;
    }
    freeMemberList(slot);
    TYPEATTR *attributes = NULL;
    HRESULT status = typeInfo->GetTypeAttr(&attributes);
    if (FAILED(status)) {
        return status;
    }
    // Points at the empty link where the next record goes, so appending needs no search and no
    // special case for the first record.
    MemberInfo **tail = slot;
    int made = 0;
    for (UINT index = 0; index < attributes->cFuncs; ++index) {
        FunctionEntry entry;
        if (!openFunction(typeInfo, index, &entry, &status)) {
            continue;
        }
        bool stop = false;
        if (isPlainMethod(&entry)) {
            stop = !buildMember(typeInfo, attributes, &entry, tail, &status);
            // Tested even after a failed build, because a record whose parameters couldn't all be
            // made is already in the list; the failed status then releases it with the rest below.
            if (*tail) {
                ++made;
                tail = &(*tail)->next;
            }
        }
        // Comes before the stop test so that the entry is released on both ways out of the loop
        // body.
        closeFunction(typeInfo, &entry);
        if (stop) {
            break;
        }
    }
    // Held until here because the loop reads cFuncs and buildMember reads the interface's GUID
    // from it.
    typeInfo->ReleaseTypeAttr(attributes);
    // The status is that of the last step, so an early function that couldn't be opened is
    // forgotten once a later one succeeds, while a failure at the last index discards all the
    // records made before it.
    if (FAILED(status) || made == 0) {
        freeMemberList(slot);
    }
    return status;
}

// Returns the link that holds the matching property, or the empty link at the tail, so the caller
// can test it and create the new record in the same place. The comparison is case-sensitive.
static PropertyName **findPropertySlot(PropertyName **head, const char *name)
{
    PropertyName **link = head;
    while (*link && strcmp((*link)->name, name) != 0) {
        link = &(*link)->next;
    }
    return link;
}

/* The accessor goes to an empty get or put link; otherwise it stays with the caller. */
static void attachAccessor(PropertyName *property, INVOKEKIND kind, MemberInfo **accessor)
{
    MemberInfo **target = kind == INVOKE_PROPERTYGET ? &property->get : &property->put;
    if (!*target) {
        *target = *accessor;
        *accessor = NULL;
    }
}

/*
** One accessor into its property, making the property at the tail when
** it is new; false if a record can't be made.
*/
static bool addAccessor(ITypeInfo *typeInfo, const TYPEATTR *attributes, const FunctionEntry *entry,
                        PropertyName **head, int *made, HRESULT *status)
{
    // Owned here until attachAccessor moves it into a property and clears this pointer. The
    // release at the end then frees only what wasn't taken. For a get, a put and a
    // put-by-reference of one name, the first two are kept and the third is freed.
    MemberInfo *accessor = NULL;
    bool built = buildMember(typeInfo, attributes, entry, &accessor, status);
    if (built) {
        PropertyName **property = findPropertySlot(head, accessor->name);
        if (!*property) {
            *status = newPropertyName(property);
            built = SUCCEEDED(*status);
            if (built) {
                strcpy((*property)->name, accessor->name);
                strcpy((*property)->iid, accessor->iid);
                (*property)->dispid = accessor->dispid;
                // Counts properties, not accessors: a get and a put of the same name add 1.
                ++*made;
            }
        }
        if (built) {
            attachAccessor(*property, entry->description->invkind, &accessor);
        }
    }
    freeMemberList(&accessor);
    return built;
}

HRESULT readProperties(ITypeInfo *typeInfo, PropertyName **slot)
{
    if (!typeInfo || !slot) {
        return E_INVALIDARG;
    }
    freePropertyList(slot);
    TYPEATTR *attributes = NULL;
    HRESULT status = typeInfo->GetTypeAttr(&attributes);
    if (FAILED(status)) {
        return status;
    }
    int made = 0;
    for (UINT index = 0; index < attributes->cFuncs; ++index) {
        FunctionEntry entry;
        if (!openFunction(typeInfo, index, &entry, &status)) {
            continue;
        }
        // A function that is no accessor leaves stop false without calling addAccessor; only a
        // record that can't be made ends the walk.
        bool stop = isPropertyAccessor(&entry) && !addAccessor(typeInfo, attributes, &entry, slot, &made, &status);
        closeFunction(typeInfo, &entry);
        if (stop) {
            break;
        }
    }
    typeInfo->ReleaseTypeAttr(attributes);
    if (FAILED(status) || made == 0) {
        freePropertyList(slot);
    }
    return status;
}
