#include "support/AllocationCounter.h"
#include "wavetables/WaveTableSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
    // The list is the process's: other tests' slots may have left tables in it that something
    // still holds.
    const size_t othersKept = WaveTableSlot::numRetired() - 1;

    slot.acquire(held); // moves to the new table: the old one is not freed here
    EXPECT_FALSE(first.expired());
    slot.releaseRetired();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(WaveTableSlot::numRetired(), othersKept);
}

// Oscillators of one instance, or of two (the cache shares a table between them), may play
// and replace the same table: once nothing plays it, it goes, whichever slot let it go last.
TEST(WaveTableSlot, ATableSeveralSlotsReplacedIsFreedOnceNoneHoldsIt)
{
    struct Case
    {
        const char* what;
        int slots;
        bool readersHoldIt;
    };
    for (const auto& c : { Case { "two slots", 2, false }, Case { "three slots, their readers still on it", 3, true } })
    {
        std::vector<std::unique_ptr<WaveTableSlot>> slots;
        std::vector<SlotTable> readers(static_cast<size_t>(c.slots));
        std::weak_ptr<const WaveTable> shared;
        {
            auto table = tableOf(1);
            shared = table;
            for (int s = 0; s < c.slots; ++s)
            {
                slots.push_back(std::make_unique<WaveTableSlot>());
                slots.back()->install(table, false);
                slots.back()->acquire(readers[static_cast<size_t>(s)]);
            }
        }
        for (auto& slot : slots)
            slot->install(tableOf(1), false);
        if (c.readersHoldIt)
        {
            for (auto& slot : slots)
                slot->releaseRetired();
            EXPECT_FALSE(shared.expired()) << c.what << ": a reader still plays it";
        }
        for (size_t s = 0; s < slots.size(); ++s)
            slots[s]->acquire(readers[s]);
        EXPECT_FALSE(shared.expired()) << c.what << ": never freed by a reader";
        for (auto& slot : slots)
            slot->releaseRetired();
        EXPECT_TRUE(shared.expired()) << c.what;
    }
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
