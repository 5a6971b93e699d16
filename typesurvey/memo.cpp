/*
** memo.cpp - the per-query memo of class and interface registrations.
**
** Outcomes are kept in a fixed table of buckets chosen by a hash of the
** identifier, so recalling stays cheap on a registry of many thousands
** of classes.  Entries live on the runtime heap: they are the query's
** scratch memory, not inventory records.
*/
#include "memo.h"

#include <stdint.h>
#include <stdlib.h>

#include "readers.h"

#define MEMO_BUCKET_COUNT 1024

/* One identifier read successfully: the fields the reader filled. */
template <typename Record>
struct MemoEntry {
    GUID id;
    Record fields;
    MemoEntry *next;
};

struct RegistrationMemo {
    MemoEntry<CoClassInfo> *classes[MEMO_BUCKET_COUNT];
    MemoEntry<InterfaceInfo> *interfaces[MEMO_BUCKET_COUNT];
};

/* FNV-1a over the identifier's bytes: identifiers that differ in one byte spread out. */
static unsigned bucketOf(REFGUID id)
{
    const unsigned char *bytes = (const unsigned char *)&id;
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < sizeof(GUID); ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash % MEMO_BUCKET_COUNT;
}

template <typename Record>
static MemoEntry<Record> *findEntry(MemoEntry<Record> *const *buckets, REFGUID id)
{
    for (MemoEntry<Record> *entry = buckets[bucketOf(id)]; entry; entry = entry->next) {
        if (IsEqualGUID(entry->id, id)) {
            return entry;
        }
    }
    return NULL;
}

template <typename Record>
static void freeBuckets(MemoEntry<Record> **buckets)
{
    for (unsigned i = 0; i < MEMO_BUCKET_COUNT; ++i) {
        while (buckets[i]) {
            MemoEntry<Record> *entry = buckets[i];
            buckets[i] = entry->next;
            free(entry);
        }
    }
}

/*
** A fresh read has no successor and no sub-lists, so its fields copy as
** they stand.  Without memory for the entry nothing is remembered and the
** next meeting reads again.
*/
template <typename Record>
static void remember(MemoEntry<Record> **buckets, REFGUID id, const Record *record)
{
    MemoEntry<Record> *entry = (MemoEntry<Record> *)calloc(1, sizeof *entry);
    if (!entry) {
        return;
    }
    entry->id = id;
    entry->fields = *record;
    unsigned bucket = bucketOf(id);
    entry->next = buckets[bucket];
    buckets[bucket] = entry;
}

template <typename Record>
static LONG recallEntry(const MemoEntry<Record> *entry, Record **slot, HRESULT (*make)(Record **))
{
    *slot = NULL;
    HRESULT hr = make(slot);
    if (FAILED(hr)) {
        return hr;
    }
    **slot = entry->fields;
    return 0;
}

template <typename Record>
static LONG recall(MemoEntry<Record> **buckets, REFGUID id, Record **slot,
                   LONG (*read)(REFGUID, Record **), HRESULT (*make)(Record **))
{
    if (!buckets || !slot) {
        return read(id, slot);
    }
    const MemoEntry<Record> *entry = findEntry(buckets, id);
    if (entry) {
        return recallEntry(entry, slot, make);
    }
    LONG status = read(id, slot);
    if (status == 0 && *slot) {
        remember(buckets, id, *slot);
    }
    return status;
}

HRESULT newRegistrationMemo(RegistrationMemo **slot)
{
    if (!slot) {
        return E_INVALIDARG;
    }
    *slot = (RegistrationMemo *)calloc(1, sizeof(RegistrationMemo));
    return *slot ? S_OK : E_OUTOFMEMORY;
}

void freeRegistrationMemo(RegistrationMemo **slot)
{
    if (!slot || !*slot) {
        return;
    }
    freeBuckets((*slot)->classes);
    freeBuckets((*slot)->interfaces);
    free(*slot);
    *slot = NULL;
}

LONG recallClassRegistration(RegistrationMemo *memo, REFCLSID clsid, CoClassInfo **slot)
{
    return recall(memo ? memo->classes : NULL, clsid, slot, readClassRegistration, newCoClassInfo);
}

LONG recallInterfaceRegistration(RegistrationMemo *memo, REFIID iid, InterfaceInfo **slot)
{
    return recall(memo ? memo->interfaces : NULL, iid, slot, readInterfaceRegistration,
                  newInterfaceInfo);
}

bool remembersClass(const RegistrationMemo *memo, REFCLSID clsid)
{
    return memo && findEntry(memo->classes, clsid) != NULL;
}
