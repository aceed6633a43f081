#include "wavetables/WaveTableSlot.h"

#include <algorithm>
#include <thread>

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
    // Listed once: two entries of one table would each see the other's reference and keep it forever.
    if (replaced.table != nullptr && std::find(retired.begin(), retired.end(), replaced.table) == retired.end())
        retired.push_back(std::move(replaced.table));
    releaseRetiredLocked();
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
    const std::lock_guard<std::mutex> lock(installLock);
    releaseRetiredLocked();
}

void WaveTableSlot::releaseRetiredLocked()
{
    // A retired table is no longer handed out, so once this list is its only owner no reader
    // can hold it again and it may go. Tables still current elsewhere (the cache, another
    // slot) count as held and stay listed until they are released there.
    retired.erase(std::remove_if(retired.begin(), retired.end(), [](const auto& table) { return table.use_count() == 1; }),
                  retired.end());
}

size_t WaveTableSlot::numRetired() const
{
    const std::lock_guard<std::mutex> lock(installLock);
    return retired.size();
}
