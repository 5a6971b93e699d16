#include "section_blocks.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "protocol.h"
#include "runtime/tv/tvhost.h"

namespace modhost {
namespace {

// Blocks kept mapped while no array holds them, as the heap's kept blocks:
// few, and less room in a 32-bit module host, whose address space is short.
constexpr size_t kIdleCount = 4;
constexpr size_t kIdleBytes = sizeof(void *) == 8 ? size_t(256) << 20 : size_t(128) << 20;

struct Block {
    HANDLE section;
    void *view;  // null once unmapped: let go while lent, past the idle room
    size_t bytes;
    bool inUse;  // an array of this process holds it
    bool lent;   // the host maps it
    bool guarded;  // lent, let go, and out of this process's reach
    uint64_t idleSince;
};

// Few: the blocks of live arrays, the idle ones, the lent ones.
std::vector<Block> blocks;
uint64_t idleOrder = 0;

bool idleMapped(const Block &b) { return !b.inUse && b.view; }

std::vector<Block>::iterator close(std::vector<Block>::iterator b)
{
    if (b->view) UnmapViewOfFile(b->view);
    CloseHandle(b->section);
    return blocks.erase(b);
}

// The oldest idle blocks go first: a free one is closed, a lent one only
// unmapped, its section closed when the host gives it back.
void trimIdle()
{
    for (;;) {
        size_t count = 0, bytes = 0;
        auto oldest = blocks.end();
        for (auto b = blocks.begin(); b != blocks.end(); ++b) {
            if (!idleMapped(*b)) continue;
            ++count;
            bytes += b->bytes;
            if (oldest == blocks.end() || b->idleSince < oldest->idleSince) oldest = b;
        }
        if (count <= kIdleCount && bytes <= kIdleBytes) return;
        if (!oldest->lent) {
            close(oldest);
            continue;
        }
        UnmapViewOfFile(oldest->view);
        oldest->view = nullptr;
    }
}

void *mapNew(size_t bytes)
{
    const uint64_t size = bytes;
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, DWORD(size >> 32),
                                        DWORD(size), nullptr);
    if (!section) return nullptr;
    void *view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, bytes);
    if (!view) {
        CloseHandle(section);
        return nullptr;
    }
    blocks.push_back({section, view, bytes, true, false, false, 0});
    return view;
}

void *allocate(size_t bytes)
{
    for (Block &b : blocks)
        if (idleMapped(b) && !b.lent && b.bytes == bytes) {
            b.inUse = true;
            return b.view;
        }
    if (void *view = mapNew(bytes)) return view;
    // Out of room: what is kept idle goes before the heap is tried.
    for (auto b = blocks.begin(); b != blocks.end();)
        b = idleMapped(*b) && !b->lent ? close(b) : b + 1;
    return mapNew(bytes);
}

void release(void *view)
{
    auto b = std::find_if(blocks.begin(), blocks.end(), [&](const Block &k) { return k.inUse && k.view == view; });
    if (b == blocks.end()) return;
    b->inUse = false;
    b->idleSince = ++idleOrder;
    trimIdle();
}

}  // namespace

void useSectionBlocks() { tvSetLargeBlockSource(kLendMinBytes, allocate, release); }

LentSection lendSectionBlock(const void *data)
{
    for (Block &b : blocks)
        if (b.inUse && b.view == data) {
            b.lent = true;
            return {reinterpret_cast<uintptr_t>(b.section), b.bytes};
        }
    return {};
}

void guardLentBlocks()
{
    DWORD was = 0;
    for (Block &b : blocks)
        if (b.lent && idleMapped(b) && !b.guarded)
            b.guarded = VirtualProtect(b.view, b.bytes, PAGE_NOACCESS, &was);
}

uint64_t lentSectionCount()
{
    return std::count_if(blocks.begin(), blocks.end(), [](const Block &b) { return b.lent; });
}

void sectionBlockGivenBack(uint64_t section)
{
    auto b = std::find_if(blocks.begin(), blocks.end(), [&](const Block &k) {
        return k.lent && reinterpret_cast<uintptr_t>(k.section) == section;
    });
    if (b == blocks.end()) return;
    b->lent = false;
    if (b->inUse) return;
    if (!b->view) {
        close(b);
        return;
    }
    DWORD was = 0;
    if (b->guarded) VirtualProtect(b->view, b->bytes, PAGE_READWRITE, &was);
    b->guarded = false;
    trimIdle();
}

}  // namespace modhost
