/*
** discovery.h - from the classes of the two packager component categories
** to the list of type library versions behind them.
*/
#ifndef TYPESURVEY_DISCOVERY_H
#define TYPESURVEY_DISCOVERY_H

#include <windows.h>
#include <objbase.h>
#include <comcat.h>
#include <stdint.h>

#include "memo.h"
#include "records.h"

/* Category selection bits, in the order the categories enter a request. */
#define SHEET_PACKAGER_SELECTION 1
#define OBJECT_PACKAGER_SELECTION 2
#define BOTH_PACKAGER_SELECTIONS 3

inline const GUID SHEET_PACKAGER_CATEGORY = {
    0x5D003098, 0x3D6B, 0x11D5, {0xB1, 0x55, 0x00, 0xD0, 0xB7, 0xBA, 0x75, 0x44}};
inline const GUID OBJECT_PACKAGER_CATEGORY = {
    0x4D7FBA78, 0x6F88, 0x46EF, {0xAC, 0xB6, 0x04, 0xB7, 0x77, 0xD7, 0xD0, 0x34}};

#define SHEET_PACKAGER_DESCRIPTION L"TARVEK Sheet Packager Components"
#define OBJECT_PACKAGER_DESCRIPTION L"TARVEK Object Packager Components"

/* The system's Component Categories Manager and its two interfaces. */
inline const GUID CATEGORIES_MANAGER_CLASS = {
    0x0002E005, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline const GUID CATEGORY_INFORMATION_INTERFACE = {
    0x0002E013, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline const GUID CATEGORY_REGISTER_INTERFACE = {
    0x0002E012, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

/*
** Lists, into *libraries, one LibraryInfo per selected version of every
** type library behind a class of the selected categories whose
** version-independent ProgID starts with the filter (null: every class).
** Major > 0 selects major.minor exactly, 0 the newest, < 0 every version.
** With walk set each library is loaded and its types listed.  The
** categories are asked one at a time, in selection order, so that a
** class of either counts.  Returns the status of the category
** enumeration (E_INVALIDARG when none is selected); COM is initialised
** for the call only when the thread had not initialised it.  Each class
** and interface registration is read from the registry once per call.
*/
HRESULT collectLibraries(const char *filter, int32_t major, int32_t minor, int walk,
                         int categories, LibraryInfo **libraries);

/*
** An enumerator of the classes that implement the selected categories.
** The platform's manager takes several categories as all required, so
** callers that want the classes of either ask once per category.
*/
HRESULT openCategoryEnumerator(IEnumGUID **enumerator, int categories);

/*
** Appends at the empty link one LibraryInfo per selected registered
** version of the library; on failure nothing added remains.
*/
HRESULT addLibraryVersions(const char *libid, int32_t major, int32_t minor, int walk,
                           LibraryInfo **link);

/* The same, the walk reading registrations through the query's memo. */
HRESULT addLibraryVersionsWithMemo(const char *libid, int32_t major, int32_t minor, int walk,
                                   LibraryInfo **link, RegistrationMemo *memo);

#endif
