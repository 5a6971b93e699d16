// Scratch memory that cannot be had: the modules that take it end the call
// with a clear message, and every block they did get they release
// themselves.  The module's imports of tvCalloc and tvFree are redirected
// to counting stand-ins that can refuse a chosen request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <windows.h>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

int requestsUntilRefusal; /* the request with this number (from 1) fails */
int blocksHeld;           /* got through the stand-in and not yet released */

void *countingCalloc(size_t count, size_t size)
{
    if (--requestsUntilRefusal == 0)
        return nullptr;
    void *block = tvCalloc(count, size);
    if (block)
        ++blocksHeld;
    return block;
}

void countingFree(void *block)
{
    if (block)
        --blocksHeld;
    tvFree(block);
}

// Points the module's import slot for `function` at `replacement`.
bool redirectImport(HMODULE module, const char *function, void *replacement)
{
    auto *base = reinterpret_cast<BYTE *>(module);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto *library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
    for (; library->Name; ++library) {
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), function) != 0)
                continue;
            DWORD old;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return true;
        }
    }
    return false;
}

struct FailureCase {
    const char *module;
    bool i386Only;
    int refusedRequest; /* 0: none refused */
    int nlhs;
    std::vector<tvArray> (*arguments)();
    std::string error;   /* empty: the call succeeds */
    std::string printed;
};

std::vector<tvArray> threeFriends()
{
    return {records({"name", "phone"}, {{str("ab"), scalar(1)}, {str("cd"), scalar(2)}, {str("ef"), scalar(3)}})};
}

TEST(AllocationFailure, RefusedScratchEndsTheCallAndNothingIsKept)
{
    const FailureCase cases[] = {
        {"ordvec", true, 1, 2, [] { return std::vector<tvArray>{row({3, 1, 2})}; }, "Out of memory.", ""},
        {"ordvec", true, 0, 2, [] { return std::vector<tvArray>{row({3, 1, 2})}; }, "", ""},
        {"gapmid", true, 1, 1, [] { return std::vector<tvArray>{mat(2, 2, {1, 2, 3, 4})}; }, "Out of memory.", ""},
        {"gapmid", true, 0, 1, [] { return std::vector<tvArray>{mat(2, 2, {1, 2, 3, 4})}; }, "",
         "validCount=2\nvalidCount=2\n"},
        {"seekpos", true, 1, 1, [] { return std::vector<tvArray>{row({1, 2}), scalar(2)}; }, "Out of memory.", ""},
        {"recread", false, 1, 0, threeFriends, "Out of memory.", ""},
        {"recread", false, 2, 0, threeFriends, "Out of memory.", ""},
        {"recread", false, 4, 0, threeFriends, "Out of memory.", ""},
        {"recread", false, 0, 0, threeFriends, "",
         "friend[0].name = ab\nfriend[0].phone = 1.000000\nfriend[1].name = cd\nfriend[1].phone = 2.000000\n"
         "friend[2].name = ef\nfriend[2].phone = 3.000000\n"},
    };
    for (const FailureCase &c : cases) {
        if (c.i386Only && sizeof(void *) == 8)
            continue;
        std::string label = std::string(c.module) + ", request " + std::to_string(c.refusedRequest) + " refused";
        tek::Module module(modulePath(c.module));
        ASSERT_TRUE(module.loaded()) << module.error();
        HMODULE loaded = GetModuleHandleA(modulePath(c.module).c_str());
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(redirectImport(loaded, "tvCalloc", reinterpret_cast<void *>(countingCalloc)));
        ASSERT_TRUE(redirectImport(loaded, "tvFree", reinterpret_cast<void *>(countingFree)));
        requestsUntilRefusal = c.refusedRequest;
        blocksHeld = 0;

        LiveGuard guard;
        Outcome out = callLoaded(module, c.module, c.nlhs, c.arguments());
        EXPECT_EQ(out.failed, !c.error.empty()) << label << ": " << out.error;
        EXPECT_EQ(out.error, c.error) << label;
        EXPECT_EQ(out.printed(), c.printed) << label;
        EXPECT_EQ(blocksHeld, 0) << label << ": blocks the module did not release";
        if (c.refusedRequest > 0) {
            EXPECT_LE(requestsUntilRefusal, 0) << label << ": the refused request was never made";
        }
    }
}

} // namespace
