/*
** records.h - the inventory records.
**
** Discovery, the registration readers, the type library walk and member
** extraction collect what they find in fixed-size plain records chained
** into singly linked lists.  Each list owns its records and is appended
** at the tail.  Allocators take the link ("slot") that is to receive the
** new record; free operations release the record in a slot, everything
** after it and every sub-list, and leave the slot empty.
*/
#ifndef TYPESURVEY_RECORDS_H
#define TYPESURVEY_RECORDS_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#define IDENTIFIER_TEXT_SIZE 40
#define NAME_TEXT_SIZE 256
#define PATH_TEXT_SIZE 512

struct ParamInfo {
    char name[NAME_TEXT_SIZE];
    uint16_t type;        /* VARTYPE after the VT_PTR levels are stripped */
    uint16_t flags;       /* wParamFlags of the PARAMDESC */
    int32_t pointerDepth; /* VT_PTR levels stripped */
    ParamInfo *next;
};

struct MemberInfo {
    char name[NAME_TEXT_SIZE];
    int32_t paramCount; /* names from GetNames minus one */
    uint16_t returnType;
    int32_t returnPointerDepth;
    int32_t dispid;
    char iid[IDENTIFIER_TEXT_SIZE];
    ParamInfo *params;
    MemberInfo *next;
};

struct PropertyName {
    char name[NAME_TEXT_SIZE];
    int32_t dispid;
    char iid[IDENTIFIER_TEXT_SIZE];
    MemberInfo *get;
    MemberInfo *put;
    PropertyName *next;
};

struct VersionPair {
    uint16_t major;
    uint16_t minor;
    VersionPair *next;
};

struct CoClassInfo {
    char name[NAME_TEXT_SIZE];
    char inprocServer[PATH_TEXT_SIZE];
    char progId[NAME_TEXT_SIZE];
    char versionIndependentProgId[NAME_TEXT_SIZE];
    char clsid[IDENTIFIER_TEXT_SIZE];
    char libid[IDENTIFIER_TEXT_SIZE];
    uint16_t major;
    uint16_t minor;
    MemberInfo *methods;
    MemberInfo *events;
    PropertyName *properties;
    CoClassInfo *next;
};

struct InterfaceInfo {
    char name[NAME_TEXT_SIZE];
    char iid[IDENTIFIER_TEXT_SIZE];
    char libid[IDENTIFIER_TEXT_SIZE];
    uint16_t major;
    uint16_t minor;
    InterfaceInfo *next;
};

struct LibraryInfo {
    char name[NAME_TEXT_SIZE];
    char libid[IDENTIFIER_TEXT_SIZE];
    uint16_t major;
    uint16_t minor;
    char fileName[PATH_TEXT_SIZE];
    CoClassInfo *coClasses;
    InterfaceInfo *interfaces;
    LibraryInfo *next;
};

/* Allocators: E_INVALIDARG without a slot, E_OUTOFMEMORY, or S_OK. */
HRESULT newLibraryInfo(LibraryInfo **slot);
HRESULT newInterfaceInfo(InterfaceInfo **slot);
HRESULT newCoClassInfo(CoClassInfo **slot);
HRESULT newVersionPair(VersionPair **slot);
HRESULT newPropertyName(PropertyName **slot);
HRESULT newMemberInfo(MemberInfo **slot);
HRESULT newParamInfo(ParamInfo **slot);

/* List free operations; null slots and empty slots are left alone. */
void freeLibraryList(LibraryInfo **slot);
void freeInterfaceList(InterfaceInfo **slot);
void freeCoClassList(CoClassInfo **slot);
void freeVersionList(VersionPair **slot);
void freePropertyList(PropertyName **slot);
void freeMemberList(MemberInfo **slot);
void freeParamList(ParamInfo **slot);

/*
** Find-or-append lookups: the link holding the first record with the key,
** or the empty link at the end of the list.
*/
LibraryInfo **findLibrarySlot(LibraryInfo **head, const char *libid);
InterfaceInfo **findInterfaceSlot(InterfaceInfo **head, REFGUID iid);

/*
** Where records come from: malloc and free unless a test puts a counting
** heap in their place (null restores malloc and free).
*/
struct RecordHeap {
    void *(*allocate)(size_t size);
    void (*release)(void *block);
};
void setRecordHeap(const RecordHeap *heap);

#endif
