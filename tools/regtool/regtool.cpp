/*
** regtool.cpp - puts the sample packaged components into the prefix so
** that the inventory has something real to report, and takes them out.
**
**   regtool register   the sample type library and its two classes, one in
**                      each packager category (rewrites what is there)
**   regtool list       the sample libraries as discovery finds them
**   regtool remove     everything register wrote; a packager category that
**                      is left without classes is unregistered too
**
** The sample files are found beside the program: samples\tarvek_samples.tlb
** and tarvek_samples.dll, registered by their full paths.
*/
#include <windows.h>
#include <oleauto.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "discovery.h"
#include "registration.h"

// Discovery compares this, case-sensitively, with the whole ProgID part before the first dot, so
// it must stay equal to the prefix of the ProgIDs in the table below.
#define SAMPLES_FILTER "TarvekSamples"
#define SAMPLES_SERVER "tarvek_samples.dll"
#define SAMPLES_TYPELIB "samples\\tarvek_samples.tlb"

namespace {

// The sample classes are registered as belonging to this id, and discovery goes from a class to
// its library by it. The .tlb file has to carry the same id, or the classes lead to no library.
const GUID samplesLibrary = {
    0xA23F9563, 0x90AA, 0x4194, {0x9F, 0xA5, 0x30, 0x5F, 0xDF, 0xED, 0x6C, 0x51}};
const GUID sheetClass = {
    0x26A27603, 0xE1BB, 0x4B13, {0xB1, 0x8A, 0x89, 0xB7, 0x5B, 0x7B, 0xF8, 0x35}};
const GUID solverClass = {
    0x61825D88, 0xAAA7, 0x4142, {0x95, 0x5F, 0xDD, 0x57, 0xFC, 0x6E, 0xCC, 0x99}};

struct SampleClass {
    const GUID *clsid;
    const char *friendlyName;
    const char *versionIndependentProgId;
    const char *progId;
    int category;
};

// Read by both register and remove: an entry changed between the two leaves the old registration
// out of remove's pass over the table.
const SampleClass samples[] = {
    {&sheetClass, "TarvekSamples Sheet", "TarvekSamples.Sheet", "TarvekSamples.Sheet.1",
     SHEET_PACKAGER_SELECTION},
    {&solverClass, "TarvekSamples Solver", "TarvekSamples.Solver", "TarvekSamples.Solver.1",
     OBJECT_PACKAGER_SELECTION},
};

/* A file beside this program, as a full path. */
bool besideProgram(const char *name, char *path, size_t size)
{
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, program, sizeof program);
    // A name that does not fit comes back with the buffer's size as its length, so that is refused
    // as well as 0.
    if (length == 0 || length >= sizeof program)
        return false;
    char *slash = strrchr(program, '\\');
    if (slash)
        slash[1] = '\0';
    int written = snprintf(path, size, "%s%s", program, name);
    // snprintf returns the length it wanted to write; a value equal to size already means the
    // terminator had no room.
    return written > 0 && (size_t)written < size;
}

HRESULT registerTypeLibrary(void)
{
    char path[MAX_PATH];
    wchar_t wide[MAX_PATH], folder[MAX_PATH];
    if (!besideProgram(SAMPLES_TYPELIB, path, sizeof path) ||
        mbstowcs(wide, path, MAX_PATH) == (size_t)-1)
        return E_FAIL;
    // The folder goes to RegisterTypeLib as the help directory; it is the path up to its last
    // backslash, the samples folder.
    wcscpy(folder, wide);
    if (wchar_t *slash = wcsrchr(folder, L'\\'))
        *slash = L'\0';
    /* Registered under the plain path given, not the form the loader resolves. */
    ITypeLib *library = NULL;
    HRESULT hr = LoadTypeLibEx(wide, REGKIND_NONE, &library);
    if (SUCCEEDED(hr)) {
        hr = RegisterTypeLib(library, wide, folder);
        library->Release();
    }
    if (FAILED(hr))
        fprintf(stderr, "regtool: cannot register %s (0x%08lX)\n", path, (unsigned long)hr);
    return hr;
}

HRESULT registerSampleClass(const SampleClass &sample)
{
    auto registerComponent = sample.category == SHEET_PACKAGER_SELECTION
                                 ? registerSheetPackagerComponent
                                 : registerObjectPackagerComponent;
    // The 1, 0 is the library version the class refers to; removeSamples unregisters the same one.
    HRESULT hr = registerComponent(SAMPLES_SERVER, *sample.clsid, samplesLibrary, 1, 0,
                                   sample.friendlyName, sample.versionIndependentProgId,
                                   sample.progId);
    if (FAILED(hr))
        fprintf(stderr, "regtool: cannot register %s (0x%08lX)\n", sample.progId,
                (unsigned long)hr);
    return hr;
}

int registerSamples(void)
{
    char server[MAX_PATH];
    // Loaded by its full path and held until the classes are written, because registerSampleClass
    // passes only the bare file name. If it does not load, nothing is registered.
    HMODULE module = besideProgram(SAMPLES_SERVER, server, sizeof server) ? LoadLibraryA(server)
                                                                          : NULL;
    if (!module) {
        fprintf(stderr, "regtool: cannot load %s\n", SAMPLES_SERVER);
        return 1;
    }
    // A failure is remembered but does not stop the rest, so one run registers as much as it can
    // and still returns 1.
    int status = FAILED(registerTypeLibrary()) ? 1 : 0;
    for (const SampleClass &sample : samples)
        if (FAILED(registerSampleClass(sample)))
            status = 1;
    FreeLibrary(module);
    return status;
}

int listSamples(void)
{
    LibraryInfo *libraries = NULL;
    // A major of -1 selects every registered version instead of the highest or a given one, and
    // the minor is then not looked at. Each version becomes a record of its own in the list.
    HRESULT hr = collectLibraries(SAMPLES_FILTER, -1, 0, 1, BOTH_PACKAGER_SELECTIONS, &libraries);
    if (FAILED(hr)) {
        fprintf(stderr, "regtool: cannot enumerate the categories (0x%08lX)\n", (unsigned long)hr);
        return 1;
    }
    int count = 0;
    for (const LibraryInfo *lib = libraries; lib; lib = lib->next, ++count) {
        printf("%s %s %u.%u %s\n", lib->name, lib->libid, lib->major, lib->minor, lib->fileName);
        for (const CoClassInfo *cls = lib->coClasses; cls; cls = cls->next)
            printf("  %s %s %s\n", cls->name, cls->clsid, cls->versionIndependentProgId);
    }
    freeLibraryList(&libraries);
    // An empty list returns 1 too, so the exit code tells whether any sample library was found.
    return count > 0 ? 0 : 1;
}

bool categoryHasClasses(int category)
{
    IEnumGUID *classes = NULL;
    if (FAILED(openCategoryEnumerator(&classes, category)) || !classes)
        return true; /* unknown: keep the category */
    GUID clsid;
    ULONG fetched = 0;
    // One class is enough to decide, so the rest is not enumerated.
    classes->Next(1, &clsid, &fetched);
    classes->Release();
    return fetched > 0;
}

void removeEmptyCategory(int category, const GUID &id)
{
    // Meant to run after the sample classes are gone; a class of another program in the category
    // keeps it registered.
    if (isCategoryRegistered(id) && !categoryHasClasses(category))
        unregisterCategory(id);
}

int removeSamples(void)
{
    LibraryInfo *libraries = NULL;
    // Discovery goes first, because it finds the libraries through the class registrations that
    // the pass over the table deletes. The results of unregisterLibrary are not counted: the exit
    // status comes from the table pass alone.
    if (SUCCEEDED(collectLibraries(SAMPLES_FILTER, -1, 0, 1, BOTH_PACKAGER_SELECTIONS,
                                   &libraries)))
        for (const LibraryInfo *lib = libraries; lib; lib = lib->next)
            unregisterLibrary(lib);
    freeLibraryList(&libraries);

    /* What discovery could not reach (a sample file gone) goes by the table. */
    int status = 0;
    for (const SampleClass &sample : samples) {
        auto unregisterComponent = sample.category == SHEET_PACKAGER_SELECTION
                                       ? unregisterSheetPackagerComponent
                                       : unregisterObjectPackagerComponent;
        if (FAILED(unregisterComponent(*sample.clsid, sample.versionIndependentProgId,
                                       sample.progId)))
            status = 1;
    }
    // The result is ignored, since the first pass may have removed this library already.
    UnRegisterTypeLib(samplesLibrary, 1, 0, 0, SYS_WIN64);
    removeEmptyCategory(SHEET_PACKAGER_SELECTION, SHEET_PACKAGER_CATEGORY);
    removeEmptyCategory(OBJECT_PACKAGER_SELECTION, OBJECT_PACKAGER_CATEGORY);
    return status;
}

int usage(void)
{
    fprintf(stderr, "usage: regtool register | list | remove\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return usage();
    // Chosen before COM is started, so an unknown word leads straight to the usage text and its
    // code 2, which stays apart from the 1 of a failed command.
    int (*command)(void) = !strcmp(argv[1], "register") ? registerSamples
                           : !strcmp(argv[1], "list")   ? listSamples
                           : !strcmp(argv[1], "remove") ? removeSamples
                                                        : NULL;
    if (!command)
        return usage();
    HRESULT init = CoInitialize(NULL);
    int status = command();
    // S_FALSE, meaning COM was already initialised on this thread, counts as success and needs its
    // CoUninitialize too; a failed call must not be balanced.
    if (SUCCEEDED(init))
        CoUninitialize();
    return status;
}
