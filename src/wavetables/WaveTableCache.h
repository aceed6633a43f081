#pragma once

#include "wavetables/WaveTable.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

// The process-wide map from wavetable names to loaded tables, shared by every plug-in instance
// so that a file or expression is loaded once. Used from the message thread and loader threads,
// never from the audio thread (the audio thread reads tables through WaveTableSlot).
//
// Eviction: when a change leaves more than 15 entries, the entry with the smallest loadNumber
// (the oldest) among those that no registered user plays and whose name is no spline name is
// removed; at most one per change. Oscillators that still play an evicted table keep it alive.
class WaveTableCache
{
public:
    static constexpr size_t maxEntriesBeforeEviction = 15;

    static WaveTableCache& shared();

    WaveTableCache() = default;
    WaveTableCache(const WaveTableCache&) = delete;
    WaveTableCache& operator=(const WaveTableCache&) = delete;

    std::shared_ptr<WaveTable> find(const juce::String& name) const;

    // Stores table under name unless another thread stored one first; returns the stored one.
    std::shared_ptr<WaveTable> insert(const juce::String& name, std::shared_ptr<WaveTable> table);

    // Removes at most one entry by the rule above; returns its name, or an empty string.
    juce::String evictIfNeeded();

    // Each plug-in instance reports the names its oscillators play, which eviction spares.
    using NamesInUse = std::function<void(std::set<juce::String>&)>;
    int addUser(NamesInUse names);
    void removeUser(int id);

    size_t size() const;
    bool contains(const juce::String& name) const;
    void clear();

private:
    mutable std::mutex lock;
    std::map<juce::String, std::shared_ptr<WaveTable>> tables;
    std::mutex usersLock;
    std::map<int, NamesInUse> users;
    int nextUserId = 1;
};
