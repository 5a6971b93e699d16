/*
** memo.h - what one query has read of each class and interface
** registration.
**
** Every selected version of every library is walked on its own, and
** libraries that share classes, interfaces or a whole file meet the same
** identifiers again and again; a class that discovery read is met again
** by the walk of its library.  Each registry read is a round trip to the
** registry's owner, so a query reads each identifier once and recalls
** the outcome, a failure included, from then on.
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
** identifier from the registry once per memo: the same result and, on
** success, a fresh record with the same fields each time.  Without a memo
** it is the plain reader.  Only registry outcomes are remembered; an
** allocation that failed is tried again at the next meeting.
*/
LONG recallClassRegistration(RegistrationMemo *memo, REFCLSID clsid, CoClassInfo **slot);
LONG recallInterfaceRegistration(RegistrationMemo *memo, REFIID iid, InterfaceInfo **slot);

/* Whether the memo holds the outcome of reading this class (false without a memo). */
bool remembersClass(const RegistrationMemo *memo, REFCLSID clsid);

#endif
