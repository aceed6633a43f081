#include "wavetables/WaveTableSlot.h"

#include <algorithm>
#include <iterator>
#include <thread>
#include <vector>

namespace
{
// Replaced tables of every slot of the process, each listed once: two lists holding one table
// would each count the other's reference as a reader's and keep it forever.
class RetiredTables
{
public:
    static RetiredTables& instance()
    {
        static RetiredTables retired;
        return retired;
    }

    void add(std::shared_ptr<const WaveTable> table)
    {
        std::vector<std::shared_ptr<const WaveTable>> unheld;
        const std::lock_guard<std::mutex> lock(mutex);
        if (std::find(tables.begin(), tables.end(), table) == tables.end())
            tables.push_back(std::move(table));
        takeUnheld(unheld);
    }

    void release()
    {
        // Freed after the lock is let go: a table can be tens of megabytes.
        std::vector<std::shared_ptr<const WaveTable>> unheld;
        const std::lock_guard<std::mutex> lock(mutex);
        takeUnheld(unheld);
    }

    size_t size() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return tables.size();
    }

private:
    // No longer handed out by any slot, so once this list is its only owner no reader can hold
    // it again and it may go. Tables still current elsewhere (the cache, a slot that plays
    // them) count as held and stay listed until they are released there.
    void takeUnheld(std::vector<std::shared_ptr<const WaveTable>>& unheld)
    {
        const auto held = std::stable_partition(tables.begin(), tables.end(), [](const auto& table) { return table.use_count() > 1; });
        std::move(held, tables.end(), std::back_inserter(unheld));
        tables.erase(held, tables.end());
    }

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<const WaveTable>> tables;
};
} // namespace

void WaveTableSlot::lockSpin() const noexcept
{
    while (! tryLock())
        std::this_thread::yield();
}

void WaveTableSlot::install(std::shared_ptr<const WaveTable> table, bool interpolateFrames)
{
    const std::lock_guard<std::mutex> lock(installLock);
    SlotTable replaced;
    {
        SlotTable next { std::move(table), interpolateFrames, version.load(std::memory_order_relaxed) + 1 };
        lockSpin();
        std::swap(published, next);
        version.store(published.version, std::memory_order_release);
        unlockSpin();
        replaced = std::move(next);
    }
    if (replaced.table != nullptr)
        RetiredTables::instance().add(std::move(replaced.table));
    else
        RetiredTables::instance().release();
}

bool WaveTableSlot::acquire(SlotTable& held) const noexcept
{
    if (held.version == version.load(std::memory_order_acquire))
        return false;
    if (! tryLock())
        return false;
    SlotTable copy = published; // reference count increments only: nothing is freed here
    unlockSpin();
    std::swap(held, copy);
    return true; // copy's old table is still held by this slot (current or retired)
}

SlotTable WaveTableSlot::current() const
{
    const std::lock_guard<std::mutex> lock(installLock);
    lockSpin();
    SlotTable copy = published;
    unlockSpin();
    return copy;
}

void WaveTableSlot::releaseRetired()
{
    RetiredTables::instance().release();
}

size_t WaveTableSlot::numRetired()
{
    return RetiredTables::instance().size();
}
