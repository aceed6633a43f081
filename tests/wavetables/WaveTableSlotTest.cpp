#include "support/AllocationCounter.h"
#include "wavetables/WaveTableSlot.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
std::shared_ptr<const WaveTable> tableOf(int frames) { return std::make_shared<const WaveTable>(frames); }
} // namespace

TEST(WaveTableSlot, ReaderFollowsInstallationsWithoutAllocating)
{
    WaveTableSlot slot;
    SlotTable held;
    EXPECT_FALSE(slot.acquire(held)); // nothing installed: the slot is silent
    EXPECT_EQ(held.table, nullptr);

    const auto first = tableOf(2);
    slot.install(first, true);
    {
        const ScopedAllocationCounter allocations;
        EXPECT_TRUE(slot.acquire(held));
        EXPECT_FALSE(slot.acquire(held));
        EXPECT_EQ(allocations.count(), 0);
    }
    EXPECT_EQ(held.table, first);
    EXPECT_TRUE(held.interpolateFrames);

    slot.install(first, false); // the same table with other settings is a change too
    EXPECT_TRUE(slot.acquire(held));
    EXPECT_FALSE(held.interpolateFrames);
}

// The audio thread must never free a table: when a reader lets go of the last table it held,
// the slot still owns it, and frees it on an installer's thread afterwards.
TEST(WaveTableSlot, TheReaderNeverDropsTheLastReference)
{
    WaveTableSlot slot;
    SlotTable held;
    std::weak_ptr<const WaveTable> first;
    {
        auto table = tableOf(1);
        first = table;
        slot.install(std::move(table), false);
    }
    slot.acquire(held);
    slot.install(tableOf(1), false);
    EXPECT_FALSE(first.expired()); // the reader still plays it

    slot.releaseRetired();
    EXPECT_FALSE(first.expired());
    EXPECT_EQ(slot.numRetired(), 1u);

    slot.acquire(held); // moves to the new table: the old one is not freed here
    EXPECT_FALSE(first.expired());
    slot.releaseRetired();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(slot.numRetired(), 0u);
}

TEST(WaveTableSlot, ATableInstalledAgainIsRetiredOnce)
{
    WaveTableSlot slot;
    SlotTable held;
    auto a = tableOf(1);
    auto b = tableOf(1);
    const std::weak_ptr<const WaveTable> watchA = a;
    for (int i = 0; i < 3; ++i)
    {
        slot.install(a, false);
        slot.acquire(held);
        slot.install(b, false);
        slot.acquire(held);
    }
    a.reset();
    slot.releaseRetired();
    EXPECT_TRUE(watchA.expired());
}
