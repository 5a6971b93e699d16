/*
** walk.h - one type library file as inventory records.
**
** The file is loaded without registering it.  Its own version replaces
** the one the library record was found under; its interfaces enter the
** record's interfaces (once each, in the order first met) and its
** registered classes enter coClasses, each with the methods, properties
** and events of the interfaces it implements.
*/
#ifndef TYPESURVEY_WALK_H
#define TYPESURVEY_WALK_H

#include <windows.h>

#include "memo.h"
#include "records.h"

/*
** E_INVALIDARG without a path or record, E_FAIL for an empty path or
** one that doesn't convert to wide characters, E_OUTOFMEMORY, the
** failure of loading the file or reading its attributes; otherwise
** success, whatever could or couldn't be read of its types.
*/
HRESULT walkTypeLibrary(const char *path, LibraryInfo *library);

/* The same walk reading each class and interface registration through the memo. */
HRESULT walkTypeLibraryWithMemo(const char *path, LibraryInfo *library, RegistrationMemo *memo);

#endif
