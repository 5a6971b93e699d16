/*
 * Remembers the live array and block counts at construction and expects equal counts at
 * destruction.
 */
#include <gtest/gtest.h>

#include "modcall.h"

namespace ts {

LiveGuard::LiveGuard() : arrays_(tvLiveArrayCount()), blocks_(tvLiveBlockCount()) {}

LiveGuard::~LiveGuard()
{
    EXPECT_EQ(tvLiveArrayCount(), arrays_) << "arrays left alive";
    EXPECT_EQ(tvLiveBlockCount(), blocks_) << "tvCalloc blocks left alive";
}

} // namespace ts
