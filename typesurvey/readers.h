/*
** readers.h - registry entries of one class or one interface identifier
** as an inventory record, and the registry text helpers they share with
** discovery.
**
** Everything is read through the ANSI registry functions under
** HKEY_CLASSES_ROOT.  A text read into a field always ends with a zero:
** a value that would fill its field to the last byte without a zero of
** its own is refused like one that is too long (ERROR_MORE_DATA), so a
** text is never cut short.
*/
#ifndef TYPESURVEY_READERS_H
#define TYPESURVEY_READERS_H

#include <windows.h>
#include <stdint.h>

#include "records.h"

/*
** Version text "major.minor" (decimal): the part before the first "."
** (leading "." skipped) and everything after it, each kept as its low
** 16 bits; a missing part reads as 0.
*/
void readVersionText(const char *text, uint16_t *major, uint16_t *minor);

/*
** One value of an open key (null name: the default value) into a text of
** `size` bytes, whatever its registry type.  0 or the registry's error
** code; on an error the text is left empty.
*/
LONG readRegistryText(HKEY key, const char *valueName, char *text, DWORD size);

/* The default value of a subkey of an open key, as readRegistryText. */
LONG readSubkeyText(HKEY key, const char *subkey, char *text, DWORD size);

/*
** A CoClassInfo (InterfaceInfo) made into the slot and filled from the
** class's (interface's) registry keys.  0 on success; otherwise the slot
** is left null and the result is the failing registry call's error code,
** the allocator's negative status, or -1 without a slot.
*/
LONG readClassRegistration(REFCLSID clsid, CoClassInfo **slot);
LONG readInterfaceRegistration(REFIID iid, InterfaceInfo **slot);

#endif
