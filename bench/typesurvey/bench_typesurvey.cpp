// The whole typesurvey() call through the host's call path against a bare
// program that makes the same enumeration and type library COM calls, on
// a registry with 200 libraries of 20 category classes each.  The
// libraries, their classes and the interfaces of their file are
// registered here and removed at the end.
// Prints "key value" lines, the ratio of the medians last.
#include <windows.h>
#include <comcat.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "runtime/tek/tekhost.h"
#include "runtime/tv/tvhost.h"
#include "typesurvey/discovery.h"
#include "typesurvey/registration.h"

namespace {

// Sets up a private set of registry entries, times three ways of surveying it and compares them.
// main calls registerBench first, which records what it registers in a BenchRegistry; removeBench
// later works from that record. Each round then times surveyOnce, which goes through the loaded
// module, and bareSurvey with and without its extra registry reads. bareSurvey goes from category
// to class to library to type information, and keeps a set of library ids so that each library is
// walked once per run. The registration must stay in place until the last round has ended.
constexpr int kLibraries = 200;
constexpr int kClassesPerLibrary = 20;
// The index plus 10 fills the last two digits of a fixed CLSID, so this can be at most 90 before
// the text outgrows its format.
constexpr int kFileClasses = 20;
// Other work on the machine can slow a single round by half or more:
// five rounds, each running every side once, and both the median and the
// best of each side are shown.
constexpr int kRounds = 5;

// Seconds from the performance counter: 25,000,000 ticks at 10,000,000 per second give 2.5. The
// starting point is arbitrary, so only differences between two calls mean anything.
double now()
{
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) / double(f.QuadPart);
}

// The vector must not be empty, because the end iterator would be dereferenced.
double best(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

// Takes a copy because sorting reorders it, and the caller's times stay in round order. Five
// values give index 2, the middle one; an even count would give the upper of the two middle
// values. An empty vector is not allowed.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string freshId()
{
    char text[GUID_TEXT_SIZE];
    int32_t length = sizeof text;
    newGuidText(text, &length);
    return text;
}

// Cuts the program's path after its last backslash and appends the name: C:\b\x.exe with "a.tlb"
// gives C:\b\a.tlb. Without a backslash npos + 1 wraps to 0, so the name is returned alone.
std::string besideProgram(const char *name)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of('\\') + 1) + name;
}

struct BenchClass {
    GUID clsid;
    std::string viProgId, progId;
};

// The record removeBench works from. Whatever is registered but not entered here stays in the
// registry after the run, except the file library, which has a fixed id.
struct BenchRegistry {
    std::string prefix;
    std::vector<std::string> libids;
    std::vector<BenchClass> classes;
};

// A null category registers the class without an Implemented Categories entry, so an enumeration
// by category does not find it; only a walk of the type library leads to it.
bool registerClass(const BenchClass &cls, const GUID &libid, const char *category)
{
    if (FAILED(registerServer("ole32.dll", cls.clsid, libid, 1, 0, "Bench class",
                              cls.viProgId.c_str(), cls.progId.c_str(), "Both")))
        return false;
    if (!category)
        return true;
    char clsid[GUID_TEXT_SIZE];
    guidText(cls.clsid, clsid, sizeof clsid);
    std::string key = std::string("CLSID\\") + clsid + "\\Implemented Categories";
    return createClassesKey(key.c_str(), category, NULL) == 1;
}

// Fixed rather than generated, so that removal can name the library without a record of it. It has
// to be the id stored in bench_library.tlb, since RegisterTypeLib takes the id from the file.
const char *const kFileLibrary = "{7E57B000-0000-4000-8000-000000000000}";

// The library file registered as a packaged component's is, which
// registers its interfaces too.
bool registerFileLibrary(const std::string &file)
{
    std::wstring wide(file.begin(), file.end());
    ITypeLib *library = NULL;
    // REGKIND_NONE only loads the file; the registration is left to the explicit call below, whose
    // result decides success.
    if (FAILED(LoadTypeLibEx(wide.c_str(), REGKIND_NONE, &library)))
        return false;
    HRESULT hr = RegisterTypeLib(library, wide.data(), NULL);
    library->Release();
    return SUCCEEDED(hr);
}

// The library file and its 20 classes, then 200 registered libraries
// whose 20 classes each alternate between the two categories.
bool registerBench(BenchRegistry &bench)
{
    std::string file = besideProgram("bench\\bench_library.tlb");
    const char *categories[] = {"{5D003098-3D6B-11D5-B155-00D0B7BA7544}",
                                "{4D7FBA78-6F88-46EF-ACB6-04B777D7D034}"};
    GUID fileLibrary;
    parseGuidText(kFileLibrary, &fileLibrary);
    if (!registerFileLibrary(file))
        return false;
    for (int i = 0; i < kFileClasses; ++i) {
        BenchClass cls;
        char text[64];
        // Gives endings 10 to 29 for the 20 classes, always two digits, so the GUID text keeps its
        // full length.
        snprintf(text, sizeof text, "{7E57B003-0000-4000-8000-0000000000%02d}", 10 + i);
        parseGuidText(text, &cls.clsid);
        // There is no dot between prefix and "File", so the first component of this ProgID is not
        // the prefix and the name filter would reject it. The classes of the generated libraries
        // below have the dot and pass.
        cls.viProgId = bench.prefix + "File.C" + std::to_string(i);
        cls.progId = cls.viProgId + ".1";
        if (!registerClass(cls, fileLibrary, NULL))
            return false;
        bench.classes.push_back(cls);
    }
    for (int l = 0; l < kLibraries; ++l) {
        std::string libid = freshId();
        std::string key = "TypeLib\\" + libid;
        std::string name = "Bench Library " + std::to_string(l);
        // Makes version 1.0 of the library with its name, then the path for language 0 on win64.
        // All 200 libraries point at the same file, so each costs a full load and walk while only
        // one file is needed.
        if (!createClassesKey(key.c_str(), "1.0", name.c_str()) ||
            !createClassesKey(key.c_str(), "1.0\\0\\win64", file.c_str()))
            return false;
        // Recorded before its classes are made, so that a failure among them still lets
        // removeBench delete the library's key.
        bench.libids.push_back(libid);
        GUID libraryGuid;
        parseGuidText(libid.c_str(), &libraryGuid);
        for (int c = 0; c < kClassesPerLibrary; ++c) {
            BenchClass cls;
            CoCreateGuid(&cls.clsid);
            cls.viProgId = bench.prefix + ".L" + std::to_string(l) + "C" + std::to_string(c);
            cls.progId = cls.viProgId + ".1";
            // Even classes go to the first category and odd ones to the second, 10 each per
            // library. Every library therefore turns up in both enumerations, and a survey has to
            // recognise it the second time.
            if (!registerClass(cls, libraryGuid, categories[c % 2]))
                return false;
            bench.classes.push_back(cls);
        }
    }
    return true;
}

// Also called after a failed setup, when the lists hold only what was recorded up to then. The
// results are ignored, so one entry that cannot be removed does not stop the rest.
void removeBench(const BenchRegistry &bench)
{
    for (const BenchClass &cls : bench.classes)
        unregisterServer(cls.clsid, cls.viProgId.c_str(), cls.progId.c_str());
    for (const std::string &libid : bench.libids)
        deleteKeyTree(HKEY_CLASSES_ROOT, ("TypeLib\\" + libid).c_str());
    GUID fileLibrary;
    parseGuidText(kFileLibrary, &fileLibrary);
    // Version 1.0, language 0 and the win64 platform have to match the registration of the file,
    // or nothing is unregistered.
    UnRegisterTypeLib(fileLibrary, 1, 0, 0, SYS_WIN64);
}

// Drops printed text and warnings, so console output does not enter the timing, and refuses every
// request to store a variable.
class SilentSink : public tek::CallSink {
public:
    void print(std::string_view) override {}
    void warn(std::string_view) override {}
    bool putVariable(std::string_view, std::string_view, const tvArray_tag *) override
    {
        return false;
    }
};

// One typesurvey(prefix) call; the number of libraries it returned.
size_t surveyOnce(tek::Module &module, const std::string &prefix)
{
    SilentSink sink;
    tvArray filter = tvCreateString(prefix.c_str());
    tek::CallResult result = tek::call(module, "typesurvey", 1, {filter}, sink);
    tvDestroyArray(filter);
    size_t count = 0;
    // The returned arrays belong to this caller and are destroyed here. One result is asked for,
    // so its element count is the number of libraries; without a result the count stays 0.
    for (tvArray a : result.results) {
        if (a) {
            count = tvGetNumberOfElements(a);
            tvDestroyArray(a);
        }
    }
    return count;
}

// ---- the bare program: the same enumeration and type library calls ----
//
// With `registry` set it also reads, at every meeting, the registry
// entries that the inventory reads for each class and interface: what a
// survey costs that reads again what it has read before.

bool readDefault(const std::string &path, char *text, DWORD size);

// Reads the default value of the key and of each subkey, then the Version value under TypeLib, and
// discards them all, since only the cost counts. A missing key still costs the attempt to open it.
void readEntries(const char *root, REFGUID guid, const char *const *subkeys, int count)
{
    char text[GUID_TEXT_SIZE], value[512];
    guidText(guid, text, sizeof text);
    std::string key = std::string(root) + "\\" + text;
    readDefault(key, value, sizeof value);
    for (int i = 0; i < count; ++i)
        readDefault(key + "\\" + subkeys[i], value, sizeof value);
    HKEY typeLib;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, (key + "\\TypeLib").c_str(), 0, KEY_READ, &typeLib) ==
        ERROR_SUCCESS) {
        DWORD size = sizeof value;
        RegQueryValueExA(typeLib, "Version", NULL, NULL, (BYTE *)value, &size);
        RegCloseKey(typeLib);
    }
}

void readClassEntries(REFGUID clsid)
{
    const char *const subkeys[] = {"InprocServer32", "ProgID", "VersionIndependentProgID",
                                   "TypeLib"};
    readEntries("CLSID", clsid, subkeys, 4);
}

void readInterfaceEntries(REFGUID iid)
{
    const char *const subkeys[] = {"TypeLib"};
    readEntries("Interface", iid, subkeys, 1);
}

const wchar_t *const standardNames[] = {L"QueryInterface", L"AddRef",        L"Release",
                                        L"GetTypeInfoCount", L"GetTypeInfo", L"GetIDsOfNames",
                                        L"Invoke"};

bool isStandardName(const wchar_t *name)
{
    for (const wchar_t *standard : standardNames)
        if (wcscmp(name, standard) == 0)
            return true;
    return false;
}

// One pass over an interface's functions, as each member builder makes it.
void readFunctions(ITypeInfo *info, bool properties)
{
    TYPEATTR *attr = NULL;
    if (FAILED(info->GetTypeAttr(&attr)))
        return;
    for (UINT f = 0; f < attr->cFuncs; ++f) {
        FUNCDESC *desc = NULL;
        if (FAILED(info->GetFuncDesc(f, &desc)) || !desc)
            continue;
        // One slot for the function's own name and one for each parameter: a function with three
        // parameters needs four.
        std::vector<BSTR> names(desc->cParams + 1, nullptr);
        UINT count = 0;
        info->GetNames(desc->memid, names.data(), (UINT)names.size(), &count);
        // The property pass takes gets, puts and reference puts, the other pass only plain
        // methods. Descriptions and names are fetched for every function in both passes; just the
        // lookup below depends on this choice.
        bool wanted = properties ? desc->invkind != INVOKE_FUNC : desc->invkind == INVOKE_FUNC;
        if (count > 0 && wanted && !isStandardName(names[0])) {
            MEMBERID id;
            // The id and the GUID text are thrown away; the calls are made for their cost.
            info->GetIDsOfNames(&names[0], 1, &id);
            wchar_t iid[GUID_TEXT_SIZE];
            StringFromGUID2(attr->guid, iid, GUID_TEXT_SIZE);
        }
        // GetNames hands over ownership of the strings, so they are freed whether or not the
        // function was wanted.
        for (UINT i = 0; i < count; ++i)
            SysFreeString(names[i]);
        info->ReleaseFuncDesc(desc);
    }
    info->ReleaseTypeAttr(attr);
}

void walkClass(ITypeInfo *info, const TYPEATTR *attr, bool registry)
{
    if (registry)
        readClassEntries(attr->guid);
    for (UINT j = 0; j < attr->cImplTypes; ++j) {
        INT flags = 0;
        HREFTYPE ref;
        ITypeInfo *implemented = NULL;
        TYPEATTR *implementedAttr = NULL;
        // GetRefTypeInfo comes last and is the only one of the three that yields a reference, so
        // skipping on failure leaves nothing to release.
        if (FAILED(info->GetImplTypeFlags(j, &flags)) ||
            FAILED(info->GetRefTypeOfImplType(j, &ref)) ||
            FAILED(info->GetRefTypeInfo(ref, &implemented)))
            continue;
        if (SUCCEEDED(implemented->GetTypeAttr(&implementedAttr))) {
            if (registry)
                readInterfaceEntries(implementedAttr->guid);
            readFunctions(implemented, false);
            // A source interface holds events the class fires, so it gets only the method pass;
            // any other interface is passed over twice, once for methods and once for properties.
            if (!(flags & IMPLTYPEFLAG_FSOURCE))
                readFunctions(implemented, true);
            implemented->ReleaseTypeAttr(implementedAttr);
        }
        implemented->Release();
    }
}

void walkLibrary(const char *path, bool registry)
{
    wchar_t wide[MAX_PATH];
    mbstowcs(wide, path, MAX_PATH);
    ITypeLib *library = NULL;
    if (FAILED(LoadTypeLibEx(wide, REGKIND_NONE, &library)))
        return;
    TLIBATTR *libAttr = NULL;
    library->GetLibAttr(&libAttr);
    UINT types = library->GetTypeInfoCount();
    for (UINT i = 0; i < types; ++i) {
        ITypeInfo *info = NULL;
        TYPEATTR *attr = NULL;
        if (FAILED(library->GetTypeInfo(i, &info)))
            continue;
        if (SUCCEEDED(info->GetTypeAttr(&attr))) {
            // Interfaces are walked only through the classes that implement them. Met on their own
            // in the library they cost registry reads, and only in registry mode.
            if (attr->typekind == TKIND_COCLASS)
                walkClass(info, attr, registry);
            else if (registry &&
                     (attr->typekind == TKIND_INTERFACE || attr->typekind == TKIND_DISPATCH))
                readInterfaceEntries(attr->guid);
            info->ReleaseTypeAttr(attr);
        }
        info->Release();
    }
    if (libAttr)
        library->ReleaseTLibAttr(libAttr);
    library->Release();
}

// False when the key is missing, has no default value or holds more than size bytes; the text must
// not be used then. The size is a by-value copy, which the query overwrites with the length it
// found.
bool readDefault(const std::string &path, char *text, DWORD size)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    LONG result = RegQueryValueExA(key, NULL, NULL, NULL, (BYTE *)text, &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

void bareLibrary(const char *libid, bool registry)
{
    HKEY library;
    std::string key = std::string("TypeLib\\") + libid;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &library) != ERROR_SUCCESS)
        return;
    char version[128];
    for (DWORD index = 0;; ++index) {
        // Reset on every turn because the enumeration replaces it with the length of the name it
        // returned; otherwise the next, longer version name would not fit.
        DWORD size = sizeof version;
        if (RegEnumKeyExA(library, index, version, &size, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        char path[512];
        if (registry)
            readDefault(key + "\\" + version, path, sizeof path);
        if (readDefault(key + "\\" + version + "\\0\\win64", path, sizeof path))
            walkLibrary(path, registry);
    }
    RegCloseKey(library);
}

// A class passes when the first component of its version-independent
// ProgID is the prefix, as the name filter decides.
bool passesPrefix(const char *clsid, const std::string &prefix)
{
    char progId[256];
    if (!readDefault(std::string("CLSID\\") + clsid + "\\VersionIndependentProgID", progId,
                     sizeof progId))
        return false;
    std::string first(progId);
    // "TsBench1234abcd.L0C0" gives "TsBench1234abcd". A ProgID without a dot is compared whole,
    // because substr accepts npos as a length.
    return first.substr(0, first.find('.')) == prefix;
}

// A class of a library already seen decides nothing, so its ProgID is
// read only when its library is new: the fewest reads that find the same
// libraries.
size_t bareSurvey(const std::string &prefix, bool registry)
{
    CoInitialize(NULL);
    std::set<std::string> seen;
    for (const GUID *category : {&SHEET_PACKAGER_CATEGORY, &OBJECT_PACKAGER_CATEGORY}) {
        ICatInformation *information = NULL;
        if (FAILED(CoCreateInstance(CATEGORIES_MANAGER_CLASS, NULL, CLSCTX_INPROC_SERVER,
                                    CATEGORY_INFORMATION_INTERFACE, (void **)&information)))
            continue;
        CATID id = *category;
        IEnumGUID *classes = NULL;
        // Asks for classes that implement this one category and sets no condition on required
        // ones. On failure the pointer stays null, which is what the check below relies on.
        information->EnumClassesOfCategories(1, &id, 0, NULL, &classes);
        information->Release();
        if (!classes)
            continue;
        GUID clsid;
        ULONG fetched = 0;
        while (classes->Next(1, &clsid, &fetched) == S_OK && fetched == 1) {
            char text[GUID_TEXT_SIZE], libid[40];
            guidText(clsid, text, sizeof text);
            // The order matters: the library id is needed for the lookup in seen, and the lookup
            // spares the ProgID read. Of the 20 classes of a bench library, 19 stop at the lookup,
            // including all those of the second category.
            if (!readDefault(std::string("CLSID\\") + text + "\\TypeLib", libid, sizeof libid) ||
                seen.count(libid) || !passesPrefix(text, prefix))
                continue;
            seen.insert(libid);
            if (registry)
                readClassEntries(clsid);
            bareLibrary(libid, registry);
        }
        classes->Release();
    }
    // Balances the CoInitialize above and comes after every interface has been released.
    CoUninitialize();
    return seen.size();
}

} // namespace

int main()
{
    BenchRegistry bench;
    char bare[GUID_TEXT_SIZE];
    newGuidTextBare(bare, sizeof bare);
    // The random part keeps this run's names apart from those of other runs, and the name filter
    // then selects only this run's 200 libraries.
    bench.prefix = std::string("TsBench") + std::string(bare).substr(0, 8);

    double t0 = now();
    bool registered = registerBench(bench);
    std::printf("register_seconds %.3f\n", now() - t0);
    tek::Module module(besideProgram("typesurvey.tekw64"));
    // Either failure ends the run, but only after removing whatever had been registered. The
    // module's error text is printed in both cases.
    if (!registered || !module.loaded()) {
        std::printf("setup_failed 1 %s\n", module.error().c_str());
        removeBench(bench);
        return 1;
    }

    std::vector<double> surveyTimes, bareTimes, registryTimes;
    size_t surveyed = 0, bareSeen = 0;
    // Each run overwrites the count, so the number reported is the one from the last round, while
    // the times accumulate.
    auto timeBare = [&] {
        double start = now();
        bareSeen = bareSurvey(bench.prefix, false);
        bareTimes.push_back(now() - start);
    };
    auto timeSurvey = [&] {
        double start = now();
        surveyed = surveyOnce(module, bench.prefix);
        surveyTimes.push_back(now() - start);
    };
    // The two sides swap places every round, so neither always follows
    // the long registry-reading run.
    for (int r = 0; r < kRounds; ++r) {
        // Even rounds run bare, registry, survey; odd rounds run survey, registry, bare. With five
        // rounds the bare side goes first three times.
        r % 2 ? timeSurvey() : timeBare();
        double start = now();
        bareSurvey(bench.prefix, true);
        registryTimes.push_back(now() - start);
        r % 2 ? timeBare() : timeSurvey();
    }
    // Done before any result is printed, and outside every timed section.
    removeBench(bench);

    double survey = median(surveyTimes), plain = median(bareTimes);
    double withRegistry = median(registryTimes);
    std::printf("libraries %zu\n", surveyed);
    std::printf("bare_libraries %zu\n", bareSeen);
    std::printf("typesurvey_seconds %.3f\n", survey);
    std::printf("bare_seconds %.3f\n", plain);
    std::printf("bare_with_registry_seconds %.3f\n", withRegistry);
    std::printf("ratio_typesurvey_to_bare_with_registry %.3f\n", survey / withRegistry);
    // Compares the fastest round of each side, which other load on the machine disturbs less than
    // the medians.
    std::printf("ratio_typesurvey_to_bare_best %.3f\n",
                best(surveyTimes) / best(bareTimes));
    std::printf("ratio_typesurvey_to_bare %.3f\n", survey / plain);
    // Succeeds only when the module's last survey found all 200 libraries; the bare count is
    // printed but does not affect the exit code.
    return surveyed == (size_t)kLibraries ? 0 : 1;
}
