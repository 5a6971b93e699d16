/*
** readers.cpp - the class and interface registration readers.
*/
#include "readers.h"

#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Room for the "Version" text with its terminating zero: 127 characters fit, and a longer value
// fails with ERROR_MORE_DATA, which costs the caller its record.
#define VERSION_TEXT_SIZE 128

/*
** strtol rather than atoi: the same numbers for every text that fits, and
** a defined (saturated) result for one that overflows.
*/
static uint16_t versionNumber(const char *text)
{
    // The cast keeps the low 16 bits, so "65537" becomes 1; text that doesn't start with a number
    // becomes 0.
    return (uint16_t)strtol(text, NULL, 10);
}

// Both outputs are zeroed before the text is looked at, so a null, empty or all-dots text gives 0
// and 0. "1.10" gives 1 and 10; "..2.5.7" gives 2 and 5, because strtol stops at the next dot.
void readVersionText(const char *text, uint16_t *major, uint16_t *minor)
{
    *major = 0;
    *minor = 0;
    if (!text) {
        return;
    }
    while (*text == '.') {
        ++text;
    }
    if (*text == '\0') {
        return;
    }
    *major = versionNumber(text);
    const char *dot = strchr(text, '.');
    if (dot) {
        *minor = versionNumber(dot + 1);
    }
}

LONG readRegistryText(HKEY key, const char *valueName, char *text, DWORD size)
{
    // Goes in as the buffer size and comes back as the number of bytes stored, which counts a
    // terminator only if the value was stored with one.
    DWORD length = size;
    LONG rc = RegQueryValueExA(key, valueName, NULL, NULL, (BYTE *)text, &length);
    // A value that fills the buffer passes if its last byte is zero. With a size of 40, 39
    // characters and their zero are accepted, while 40 characters without one are refused.
    if (rc == ERROR_SUCCESS && length == size && text[size - 1] != '\0') {
        rc = ERROR_MORE_DATA;
    }
    if (rc != ERROR_SUCCESS) {
        text[0] = '\0';
        return rc;
    }
    // Registry data need not end with a zero, so one is put after the bytes received; behind a
    // value that has its own it changes nothing.
    if (length < size) {
        text[length] = '\0';
    }
    return ERROR_SUCCESS;
}

LONG readSubkeyText(HKEY key, const char *subkey, char *text, DWORD size)
{
    HKEY child = NULL;
    LONG rc = RegOpenKeyExA(key, subkey, 0, KEY_READ, &child);
    if (rc != ERROR_SUCCESS) {
        text[0] = '\0';
        return rc;
    }
    rc = readRegistryText(child, NULL, text, size);
    RegCloseKey(child);
    return rc;
}

/* The TypeLib subkey's identifier and "Version" value. */
static LONG readTypeLibReference(HKEY key, char *libid, uint16_t *major, uint16_t *minor)
{
    HKEY typeLib = NULL;
    LONG rc = RegOpenKeyExA(key, "TypeLib", 0, KEY_READ, &typeLib);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    char version[VERSION_TEXT_SIZE];
    rc = readRegistryText(typeLib, NULL, libid, IDENTIFIER_TEXT_SIZE);
    if (rc == ERROR_SUCCESS) {
        rc = readRegistryText(typeLib, "Version", version, sizeof version);
    }
    // On a failed "Version" read libid is already filled, so a caller has to discard the record on
    // an error.
    if (rc == ERROR_SUCCESS) {
        readVersionText(version, major, minor);
    }
    RegCloseKey(typeLib);
    return rc;
}

// Each step runs only while rc is still ERROR_SUCCESS: the first value that is missing or too long
// ends the chain and gives the result. A class without a ProgID subkey therefore yields no record.
// The caller owns the record and frees it on failure.
static LONG readClassKey(const char *clsidText, CoClassInfo *record)
{
    char path[IDENTIFIER_TEXT_SIZE + 8];
    snprintf(path, sizeof path, "CLSID\\%s", clsidText);
    HKEY key = NULL;
    LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    rc = readRegistryText(key, NULL, record->name, sizeof record->name);
    if (rc == ERROR_SUCCESS) {
        rc = readSubkeyText(key, "InprocServer32", record->inprocServer, sizeof record->inprocServer);
    }
    if (rc == ERROR_SUCCESS) {
        rc = readSubkeyText(key, "ProgID", record->progId, sizeof record->progId);
    }
    if (rc == ERROR_SUCCESS) {
        rc = readSubkeyText(key, "VersionIndependentProgID", record->versionIndependentProgId,
                            sizeof record->versionIndependentProgId);
    }
    if (rc == ERROR_SUCCESS) {
        rc = readTypeLibReference(key, record->libid, &record->major, &record->minor);
    }
    if (rc == ERROR_SUCCESS) {
        strcpy(record->clsid, clsidText);
    }
    RegCloseKey(key);
    return rc;
}

static LONG readInterfaceKey(const char *iidText, InterfaceInfo *record)
{
    // "Interface\" takes 10 characters, the identifier at most 39 and the zero one: 50 of 52
    // bytes.
    char path[IDENTIFIER_TEXT_SIZE + 12];
    snprintf(path, sizeof path, "Interface\\%s", iidText);
    HKEY key = NULL;
    LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    rc = readRegistryText(key, NULL, record->name, sizeof record->name);
    if (rc == ERROR_SUCCESS) {
        rc = readTypeLibReference(key, record->libid, &record->major, &record->minor);
    }
    if (rc == ERROR_SUCCESS) {
        strcpy(record->iid, iidText);
    }
    RegCloseKey(key);
    return rc;
}

/* The braced upper-case text of a wide identifier text; false if it won't convert. */
static bool identifierText(const WCHAR *wide, char *text)
{
    // Stopping at 39 characters keeps a byte free for the zero written below; a braced identifier
    // has 38.
    size_t length = wcstombs(text, wide, IDENTIFIER_TEXT_SIZE - 1);
    if (length == (size_t)-1) {
        text[0] = '\0';
        return false;
    }
    text[length] = '\0';
    return true;
}

// The slot should be empty on entry, since the allocator overwrites its link without freeing what
// it pointed to.
LONG readClassRegistration(REFCLSID clsid, CoClassInfo **slot)
{
    if (!slot) {
        return -1;
    }
    HRESULT hr = newCoClassInfo(slot);
    if (FAILED(hr)) {
        return hr;
    }
    LPOLESTR wide = NULL;
    hr = StringFromCLSID(clsid, &wide);
    if (FAILED(hr)) {
        freeCoClassList(slot);
        return hr;
    }
    char text[IDENTIFIER_TEXT_SIZE];
    bool converted = identifierText(wide, text);
    // StringFromCLSID allocated this text, so it is given back here whether or not the conversion
    // worked.
    CoTaskMemFree(wide);
    LONG rc = converted ? readClassKey(text, *slot) : (LONG)ERROR_INVALID_DATA;
    if (rc != ERROR_SUCCESS) {
        freeCoClassList(slot);
    }
    return rc;
}

LONG readInterfaceRegistration(REFIID iid, InterfaceInfo **slot)
{
    if (!slot) {
        return -1;
    }
    HRESULT hr = newInterfaceInfo(slot);
    if (FAILED(hr)) {
        return hr;
    }
    // Holds 38 characters and the zero. StringFromGUID2 writes into this buffer, so there is
    // nothing to free, unlike in the class reader.
    WCHAR wide[39];
    char text[IDENTIFIER_TEXT_SIZE];
    bool converted = StringFromGUID2(iid, wide, 39) > 0 && identifierText(wide, text);
    LONG rc = converted ? readInterfaceKey(text, *slot) : (LONG)ERROR_INVALID_DATA;
    if (rc != ERROR_SUCCESS) {
        freeInterfaceList(slot);
    }
    return rc;
}
