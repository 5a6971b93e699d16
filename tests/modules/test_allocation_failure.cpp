// Scratch memory that cannot be had: the modules that take it end the call
// with a clear message, and every block they did get they release
// themselves.  The module's imports of tvCalloc and tvFree are redirected
// to counting stand-ins that can refuse a chosen request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <windows.h>

#include "runtime/tv/tvhost.h"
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

// Stand-ins for a module's tvCreateDoubleMatrix that ask the array
// library, through its own public path, for a matrix it cannot make: one
// whose size does not fit the address space at all, and one that fits but
// cannot be had (past the 47-bit user space on x86-64, a contiguous 2 GB
// on i386).
tvArray tooLargeMatrix(tvSize, tvSize, tvComplexity c)
{
    return tvCreateNumericMatrix_730(uint64_t(1) << 62, 4, tvDOUBLE_CLASS, c);
}

tvArray unobtainableMatrix(tvSize, tvSize, tvComplexity c)
{
    const uint64_t elements = sizeof(void *) == 8 ? uint64_t(1) << 44 : (uint64_t(1) << 28) - 1;
    return tvCreateDoubleMatrix_730(elements, 1, c);
}

TEST(AllocationFailure, ACreationThatFailsEndsTheCallWithItsReason)
{
    struct CreationCase {
        const char *module;
        int nlhs;
        std::vector<tvArray> (*arguments)();
        bool i386Only = false;
    };
    const CreationCase cases[] = {
        {"onedouble", 1, [] { return std::vector<tvArray>{scalar(2)}; }},
        {"alldouble", 1, [] { return std::vector<tvArray>{cplx(1, 2, {1, 2}, {3, 4})}; }},
        {"spanmat", 1, [] { return std::vector<tvArray>{mat(1, 2, {1, 2}), mat(1, 2, {3, 4})}; }},
        {"pushvar", 0, [] { return std::vector<tvArray>{row({1, 2})}; }},
        {"plainmid", 1, [] { return std::vector<tvArray>{mat(2, 2, {1, 2, 3, 4})}; }, true},
    };
    // x86-64 modules bind the 32-bit signed widths.
    const char *creation = sizeof(void *) == 8 ? "tvCreateDoubleMatrix_700" : "tvCreateDoubleMatrix";
    struct Refusal {
        void *standIn;
        const char *error;
    };
    const Refusal refusals[] = {{reinterpret_cast<void *>(tooLargeMatrix), "The requested size is too large."},
                                {reinterpret_cast<void *>(unobtainableMatrix), "Out of memory."}};
    for (const Refusal &refusal : refusals)
        for (const CreationCase &c : cases) {
            if (c.i386Only && sizeof(void *) == 8)
                continue;
            const std::string label = std::string(c.module) + ": " + refusal.error;
            tek::Module module(modulePath(c.module));
            ASSERT_TRUE(module.loaded()) << module.error();
            HMODULE loaded = GetModuleHandleA(modulePath(c.module).c_str());
            ASSERT_TRUE(redirectImport(loaded, creation, refusal.standIn)) << label;
            LiveGuard guard;
            Outcome out = callLoaded(module, c.module, c.nlhs, c.arguments());
            EXPECT_TRUE(out.failed) << label;
            EXPECT_EQ(out.error, refusal.error) << label;
            EXPECT_EQ(out.printed(), "") << label;
            EXPECT_TRUE(out.variables.empty()) << label;
        }
}

// Outside a module call (host code, an engine client's own arrays) the
// same creations give null, and the caller goes on.
TEST(AllocationFailure, OutsideACallAFailedCreationGivesNull)
{
    LiveGuard guard;
    EXPECT_EQ(tooLargeMatrix(1, 1, tvREAL), nullptr);
    EXPECT_EQ(unobtainableMatrix(1, 1, tvREAL), nullptr);
    const tvSize730 tooMany[] = {uint64_t(1) << 40, uint64_t(1) << 40};
    EXPECT_EQ(tvCreateCellArray_730(2, tooMany), nullptr);
    EXPECT_EQ(tvCreateSparse_730(1, UINT64_MAX, 1, tvREAL), nullptr);
    Owned fine = own(tvCreateDoubleMatrix(2, 2, tvREAL));
    EXPECT_NE(fine.get(), nullptr);
}

} // namespace
