// Every example module against a generated mix of argument counts, result
// counts, classes and shapes: each call returns or ends with a message,
// never crashes, and leaves no array or block alive.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <windows.h>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

// Holds a maker instead of a finished array, so each call can be given arrays built for it alone.
// The lambdas in the table capture nothing, which lets them convert to this plain function
// pointer.
struct ArgumentKind {
    const char *label;
    tvArray (*make)();
};

// Position matters as well as content: argumentLists picks its triples by index, so inserting or
// moving a row changes which kinds meet there.
const ArgumentKind kinds[] = {
    {"0x0", [] { return empty(0, 0); }},
    {"1x0", [] { return empty(1, 0); }},
    {"0x3", [] { return empty(0, 3); }},
    {"scalar", [] { return scalar(2); }},
    {"NaN", [] { return scalar(NAN); }},
    {"row", [] { return row({3, NAN, 1, 1, -2}); }},
    {"column", [] { return col({1, 1, 2, 3}); }},
    {"matrix", [] { return mat(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}); }},
    {"3-D", [] { return nd({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}); }},
    {"complex", [] { return cplx(1, 2, {1, 2}, {3, 4}); }},
    {"sparse", [] { return sparse(4, 3, {{0, 0, 1.0}, {3, 2, 2.0}}); }},
    {"sparse row", [] { return sparse(1, 6, {{0, 5, 1.0}}); }},
    {"empty sparse", [] { return sparse(5, 5, {}); }},
    {"friends", [] { return records({"name", "phone"}, {{str("ab"), scalar(1)}, {str("c"), scalar(2)}}); }},
    {"struct", [] { return records({"x"}, {{row({1, 2})}}); }},
    {"cell", [] { return cells({row({1}), str("a"), nullptr}); }},
    {"text", [] { return str("hello"); }},
    {"int8", [] { return numeric(tvINT8_CLASS, 1, 3, {1, 2, 3}); }},
    {"single", [] { return numeric(tvSINGLE_CLASS, 2, 1, {1, 2}); }},
    {"uint32 matrix", [] { return numeric(tvUINT32_CLASS, 2, 2, {1, 2, 3, 4}); }},
    {"logical", [] { return logical(1, 2, {true, false}); }},
};
const size_t kindCount = sizeof kinds / sizeof kinds[0];

// A true i386Only means the module is expected only where callsI386Modules() holds; the others are
// expected in any build.
struct ModuleShip {
    const char *name;
    bool i386Only;
};

const ModuleShip modules[] = {
    {"ordvec", true}, {"gapmid", true},   {"gapmean", true}, {"plainmid", true}, {"seekpos", true},
    {"spanmat", false}, {"recmake", false}, {"recread", false}, {"pushvar", false},
};

// The names a loaded module exports.
std::vector<std::string> exportedNames(HMODULE module)
{
    // A module handle is the address of its loaded image, and the offsets in the headers count
    // from there. The module must stay loaded during the walk, but the names are copied and
    // outlive it.
    auto *base = reinterpret_cast<const BYTE *>(module);
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    // A zero address in the directory means the image has no export table, so the list is empty.
    if (!dir.VirtualAddress)
        return names;
    auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    // This table holds offsets to the names, not the names themselves, hence the second addition
    // of base below. Exports known only by ordinal do not appear in it.
    auto *nameOffsets = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char *>(base + nameOffsets[i]));
    return names;
}

bool shipsHere(const ModuleShip &m) { return !m.i386Only || callsI386Modules(); }

// The argument lists: none, each kind alone, every ordered pair, and
// triples drawn across the kinds.
std::vector<std::vector<size_t>> argumentLists()
{
    // The inner braces make one empty list, the call without arguments, so the table starts with
    // one entry and not with none.
    std::vector<std::vector<size_t>> lists{{}};
    for (size_t a = 0; a < kindCount; ++a)
        lists.push_back({a});
    for (size_t a = 0; a < kindCount; ++a)
        for (size_t b = 0; b < kindCount; ++b)
            lists.push_back({a, b});
    // The offsets 3 and 7 wrap round the table and give three different kinds each time. With 21
    // kinds, a = 20 picks 20, 2 and 6. Together the lists come to 1 + 21 + 441 + 21 = 484.
    for (size_t a = 0; a < kindCount; ++a)
        lists.push_back({a, (a + 3) % kindCount, (a + 7) % kindCount});
    return lists;
}

std::string describe(const std::vector<size_t> &list, int nlhs)
{
    std::string s = "nlhs " + std::to_string(nlhs) + " (";
    for (size_t k : list)
        s += std::string(kinds[k].label) + ",";
    return s + ")";
}

TEST(Robustness, ModulesShipForTheirArchitecturesExportingOnlyTheEntry)
{
    for (const ModuleShip &m : modules) {
        bool present = GetFileAttributesA(modulePath(m.name).c_str()) != INVALID_FILE_ATTRIBUTES;
        // Checked both ways: a missing module fails, and so does an i386-only one found in a build
        // that cannot call it.
        EXPECT_EQ(present, shipsHere(m)) << m.name;
        if (present) {
            tek::Module module(modulePath(m.name));
            EXPECT_TRUE(module.loaded()) << m.name << ": " << module.error();
            // GetModuleHandleA takes no reference of its own, so the handle is good only while
            // module above keeps the file loaded.
            HMODULE loaded = GetModuleHandleA(modulePath(m.name).c_str());
            ASSERT_NE(loaded, nullptr) << m.name;
            EXPECT_EQ(exportedNames(loaded), std::vector<std::string>{"tekFunction"}) << m.name;
        }
    }
}

TEST(Robustness, EveryCallReturnsOrEndsWithAMessage)
{
    const auto lists = argumentLists();
    for (const ModuleShip &m : modules) {
        if (!shipsHere(m))
            continue;
        // Loaded once and used for the whole set of lists, so anything one call leaves behind in
        // the module meets the next. It is declared before the guard and therefore outlives it.
        ServedModule module(m.name);
        ASSERT_TRUE(module.loaded()) << m.name << ": " << module.error();
        LiveGuard guard;
        for (const auto &list : lists) {
            // Four result counts for each of the 484 lists make 1936 calls per module.
            for (int nlhs = 0; nlhs <= 3; ++nlhs) {
                std::vector<tvArray> args;
                for (size_t k : list)
                    args.push_back(kinds[k].make());
                Outcome out = module.call(m.name, nlhs, args);
                if (out.failed) {
                    EXPECT_FALSE(out.error.empty()) << m.name << " " << describe(list, nlhs);
                } else {
                    // Values are not judged here, only the number of slots: nlhs 0 still gives
                    // one, and 3 gives three.
                    EXPECT_EQ(out.results.size(), size_t(std::max(nlhs, 1)))
                        << m.name << " " << describe(list, nlhs);
                }
            }
        }
    }
}

} // namespace
