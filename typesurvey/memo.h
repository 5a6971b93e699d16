/*
** memo.h - what one query has read of each class and interface
** registration.
**
** Every selected version of every library is walked on its own, and
** libraries that share classes, interfaces or a whole file meet the same
** identifiers again and again; a class that discovery read is met again
** by the walk of its library.  Each registry read is a round trip to the
** registry's owner, so a query reads each identifier once and recalls
** the record from then on.  A read that failed is kept for nothing: the
** next meeting with that identifier tries the registry again.
**
** A memo belongs to one query: collectLibraries makes it empty and frees
** it before it returns, so the next query reads the registry afresh.
*/
#ifndef TYPESURVEY_MEMO_H
#define TYPESURVEY_MEMO_H

#include <windows.h>

#include "records.h"

struct RegistrationMemo;

/* An empty memo into the slot: E_INVALIDARG without a slot, E_OUTOFMEMORY or S_OK. */
HRESULT newRegistrationMemo(RegistrationMemo **slot);

/* Frees the memo and everything it remembers; leaves the slot empty. */
void freeRegistrationMemo(RegistrationMemo **slot);

/*
** readClassRegistration (readInterfaceRegistration) that reads each
** identifier from the registry until it is read successfully once per
** memo, and from then on makes a fresh record with the same fields.
** Without a memo it is the plain reader.
*/
LONG recallClassRegistration(RegistrationMemo *memo, REFCLSID clsid, CoClassInfo **slot);
LONG recallInterfaceRegistration(RegistrationMemo *memo, REFIID iid, InterfaceInfo **slot);

/* Whether the memo holds a record of this class (false without a memo). */
bool remembersClass(const RegistrationMemo *memo, REFCLSID clsid);

#endif
