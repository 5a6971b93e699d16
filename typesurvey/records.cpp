/*
** records.cpp - allocators, list free operations and find-or-append
** lookups of the inventory records.
*/
#include "records.h"

#include <objbase.h>
#include <stdlib.h>
#include <string.h>

// Shared by all allocators and free operations below. A record goes back through whichever heap is
// set at that moment, so the heap should be changed only while no records are alive.
static RecordHeap recordHeap = {malloc, free};

void setRecordHeap(const RecordHeap *heap)
{
    // The two function pointers are copied, so the caller's structure need not outlive the call.
    if (heap) {
        recordHeap = *heap;
    } else {
        recordHeap.allocate = malloc;
        recordHeap.release = free;
    }
}

/*
** Every record is a plain structure whose empty state is all zero bytes:
** empty texts, zero numbers, null links.
*/
template <typename Record>
static HRESULT newRecordInto(Record **slot)
{
    if (!slot) {
        return E_INVALIDARG;
    }
    *slot = NULL;
    // The slot is already null here, so a failed allocation leaves an empty link and the list
    // stays well formed.
    void *record = recordHeap.allocate(sizeof(Record));
    if (!record) {
        return E_OUTOFMEMORY;
    }
    memset(record, 0, sizeof(Record));
    *slot = static_cast<Record *>(record);
    return S_OK;
}

HRESULT newLibraryInfo(LibraryInfo **slot) { return newRecordInto(slot); }
HRESULT newInterfaceInfo(InterfaceInfo **slot) { return newRecordInto(slot); }
HRESULT newCoClassInfo(CoClassInfo **slot) { return newRecordInto(slot); }
HRESULT newVersionPair(VersionPair **slot) { return newRecordInto(slot); }
HRESULT newPropertyName(PropertyName **slot) { return newRecordInto(slot); }
HRESULT newMemberInfo(MemberInfo **slot) { return newRecordInto(slot); }
HRESULT newParamInfo(ParamInfo **slot) { return newRecordInto(slot); }

void freeParamList(ParamInfo **slot)
{
    if (!slot) {
        return;
    }
    // The slot moves on to the next record before the current one is released, because the link is
    // inside the block being freed. The loop ends with the slot null.
    while (*slot) {
        ParamInfo *record = *slot;
        *slot = record->next;
        recordHeap.release(record);
    }
}

void freeMemberList(MemberInfo **slot)
{
    if (!slot) {
        return;
    }
    while (*slot) {
        MemberInfo *record = *slot;
        *slot = record->next;
        // Parameters hang off the member alone, so they go first; once the member is released its
        // params link can't be read.
        freeParamList(&record->params);
        recordHeap.release(record);
    }
}

void freePropertyList(PropertyName **slot)
{
    if (!slot) {
        return;
    }
    while (*slot) {
        PropertyName *record = *slot;
        *slot = record->next;
        // Each accessor link is the head of a member list, so its parameters are freed along with
        // it.
        freeMemberList(&record->get);
        freeMemberList(&record->put);
        recordHeap.release(record);
    }
}

void freeVersionList(VersionPair **slot)
{
    if (!slot) {
        return;
    }
    while (*slot) {
        VersionPair *record = *slot;
        *slot = record->next;
        recordHeap.release(record);
    }
}

void freeInterfaceList(InterfaceInfo **slot)
{
    if (!slot) {
        return;
    }
    while (*slot) {
        InterfaceInfo *record = *slot;
        *slot = record->next;
        recordHeap.release(record);
    }
}

void freeCoClassList(CoClassInfo **slot)
{
    if (!slot) {
        return;
    }
    while (*slot) {
        CoClassInfo *record = *slot;
        *slot = record->next;
        // Methods, events and properties are three separate lists owned by the class.
        freeMemberList(&record->methods);
        freeMemberList(&record->events);
        freePropertyList(&record->properties);
        recordHeap.release(record);
    }
}

void freeLibraryList(LibraryInfo **slot)
{
    if (!slot) {
        return;
    }
    while (*slot) {
        LibraryInfo *record = *slot;
        *slot = record->next;
        // Releases the whole tree below the library: classes with their members and properties,
        // then interfaces.
        freeCoClassList(&record->coClasses);
        freeInterfaceList(&record->interfaces);
        recordHeap.release(record);
    }
}

// Returns a link rather than a record: if *result is null the identifier is new, and the same link
// can be handed to newLibraryInfo to append. The comparison is case-sensitive. With a null libid
// the result is head itself, without a search.
LibraryInfo **findLibrarySlot(LibraryInfo **head, const char *libid)
{
    if (!head || !libid) {
        return head;
    }
    LibraryInfo **link = head;
    while (*link && strcmp((*link)->libid, libid) != 0) {
        link = &(*link)->next;
    }
    return link;
}

InterfaceInfo **findInterfaceSlot(InterfaceInfo **head, REFGUID iid)
{
    if (!head) {
        return NULL;
    }
    WCHAR wide[39];
    // Starts empty and stays so if the identifier can't be turned into text.
    char text[IDENTIFIER_TEXT_SIZE] = "";
    if (StringFromGUID2(iid, wide, 39) > 0) {
        size_t length = wcstombs(text, wide, IDENTIFIER_TEXT_SIZE - 1);
        text[length == (size_t)-1 ? 0 : length] = '\0';
    }
    InterfaceInfo **link = head;
    // Matches the spelling that readInterfaceRegistration stores, braces and upper-case digits, so
    // an iid in another spelling is not found.
    while (*link && strcmp((*link)->iid, text) != 0) {
        link = &(*link)->next;
    }
    return link;
}
