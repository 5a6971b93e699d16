#include "borrowed_blocks.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

namespace modhost {
namespace {

struct Loan {
    uint64_t lender;
    uint64_t section;
};

struct Borrowed {
    std::unordered_map<void *, Loan> views;
    std::vector<Loan> due;  // to give back
    std::set<uint64_t> lenders;
    uint64_t lastLender = 0;
};

// Never destroyed: arrays are still released while the process shuts down.
Borrowed &borrowed()
{
    static Borrowed *b = new Borrowed;
    return *b;
}

void giveBack(uint64_t lender, uint64_t section)
{
    Borrowed &b = borrowed();
    if (!b.lenders.count(lender)) return;
    // Called as an array goes, where nothing may throw; a section that
    // cannot be listed stays with its module host until that ends.
    try {
        b.due.push_back({lender, section});
    } catch (...) {
    }
}

}  // namespace

uint64_t newLender()
{
    Borrowed &b = borrowed();
    b.lenders.insert(++b.lastLender);
    return b.lastLender;
}

void forgetLender(uint64_t lender)
{
    Borrowed &b = borrowed();
    b.lenders.erase(lender);
    std::erase_if(b.due, [&](const Loan &l) { return l.lender == lender; });
}

void *borrowSection(HANDLE lenderProcess, uint64_t lender, uint64_t section, uint64_t bytes)
{
    HANDLE mine = nullptr;
    void *view = nullptr;
    if (section <= UINT32_MAX && bytes <= SIZE_MAX &&
        DuplicateHandle(lenderProcess, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(section)), GetCurrentProcess(),
                        &mine, FILE_MAP_READ | FILE_MAP_WRITE, FALSE, 0)) {
        // The view keeps the section; no handle is needed beside it.
        view = MapViewOfFile(mine, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(bytes));
        CloseHandle(mine);
    }
    if (!view) {
        giveBack(lender, section);
        return nullptr;
    }
    try {
        borrowed().views.emplace(view, Loan{lender, section});
    } catch (...) {
        UnmapViewOfFile(view);
        giveBack(lender, section);
        return nullptr;
    }
    return view;
}

void releaseBorrowed(void *view)
{
    Borrowed &b = borrowed();
    UnmapViewOfFile(view);
    auto it = b.views.find(view);
    if (it == b.views.end()) return;
    const Loan loan = it->second;
    b.views.erase(it);
    giveBack(loan.lender, loan.section);
}

std::vector<uint64_t> takeGivenBack(uint64_t lender)
{
    Borrowed &b = borrowed();
    std::vector<uint64_t> sections;
    if (b.due.empty()) return sections;
    std::erase_if(b.due, [&](const Loan &l) {
        if (l.lender != lender) return false;
        sections.push_back(l.section);
        return true;
    });
    return sections;
}

}  // namespace modhost
