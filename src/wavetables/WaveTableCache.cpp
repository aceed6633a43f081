/*
 * Implements the shared name-to-table map with two locks: lock guards tables and usersLock guards
 * the registered name callbacks. find and insert are locked lookups, and insert keeps the first
 * table stored under a name. evictIfNeeded gathers in-use names from every user under usersLock
 * alone, then chooses and removes one entry under lock.
 */
#include "wavetables/WaveTableCache.h"

#include "wavetables/WaveTableNames.h"

WaveTableCache& WaveTableCache::shared()
{
    static WaveTableCache cache;
    return cache;
}

std::shared_ptr<WaveTable> WaveTableCache::find(const juce::String& name) const
{
    const std::lock_guard<std::mutex> guard(lock);
    const auto it = tables.find(name);
    return it == tables.end() ? nullptr : it->second;
}

std::shared_ptr<WaveTable> WaveTableCache::insert(const juce::String& name, std::shared_ptr<WaveTable> table)
{
    const std::lock_guard<std::mutex> guard(lock);
    return tables.emplace(name, std::move(table)).first->second;
}

juce::String WaveTableCache::evictIfNeeded()
{
    std::set<juce::String> inUse;
    {
        const std::lock_guard<std::mutex> guard(usersLock);
        // The callbacks run before lock is taken, so the two locks are never held together here.
        for (const auto& user : users)
            user.second(inUse);
    }

    std::shared_ptr<WaveTable> evicted; // released after the lock
    juce::String evictedName;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (tables.size() <= maxEntriesBeforeEviction)
            return {};

        auto oldest = tables.end();
        for (auto it = tables.begin(); it != tables.end(); ++it)
        {
            // Spline names and any name a user reports are skipped; with 16 entries where
            // loadNumber 3 is in use, for example, the next smallest goes.
            if (it->first.contains(splineToWaveNameBase) || inUse.count(it->first) != 0)
                continue;
            if (oldest == tables.end() || it->second->getLoadNumber() < oldest->second->getLoadNumber())
                oldest = it;
        }
        if (oldest == tables.end())
            return {};
        evictedName = oldest->first;
        evicted = std::move(oldest->second);
        tables.erase(oldest);
    }
    return evictedName;
}

int WaveTableCache::addUser(NamesInUse names)
{
    const std::lock_guard<std::mutex> guard(usersLock);
    users.emplace(nextUserId, std::move(names));
    // Ids start at 1 and only grow, so removeUser never drops a later registration by mistake.
    return nextUserId++;
}

void WaveTableCache::removeUser(int id)
{
    const std::lock_guard<std::mutex> guard(usersLock);
    users.erase(id);
}

size_t WaveTableCache::size() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return tables.size();
}

bool WaveTableCache::contains(const juce::String& name) const
{
    const std::lock_guard<std::mutex> guard(lock);
    return tables.count(name) != 0;
}

void WaveTableCache::clear()
{
    decltype(tables) released;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // The old map is destroyed when this function returns, after the guard, so the tables are
        // freed outside lock.
        std::swap(released, tables);
    }
}
