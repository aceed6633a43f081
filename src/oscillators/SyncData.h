#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The cycle starts of one sync source during one block, in ascending order.
struct SyncData
{
    struct SyncPoint
    {
        int32_t sampleIndex = 0; // sample of the block at which the source started a cycle
        float fraction = 0.0f; // how long before that sample it started, in samples (0..1)
    };

    static constexpr int capacity = 48;

    std::array<SyncPoint, capacity> points {};
    int32_t count = 0;

    bool isFull() const { return count >= capacity; }
    bool isEmpty() const { return count <= 0; }
    void clear() { count = 0; }

    // Drops the point when the list is full.
    void add(int sampleIndex, float fraction)
    {
        if (!isFull())
            points[static_cast<std::size_t>(count++)] = { sampleIndex, fraction };
    }

    // Appends other's points while there is room, then restores the order.
    void addSyncsFrom(const SyncData& other);
    // Ascending by sample index, then by fraction.
    void sort();

    const SyncPoint* begin() const { return points.data(); }
    const SyncPoint* end() const { return points.data() + count; }
};

// A slot's role in hard sync for one block. Bit 0: source, bit 1: follower.
enum class OscillatorSyncEnum : int
{
    NoSync = 0,
    SyncOut = 1,
    SyncIn = 2,
    SyncInAndOut = 3,
};

constexpr bool isSyncSource(OscillatorSyncEnum mode) { return (static_cast<int>(mode) & 1) != 0; }
constexpr bool isSyncFollower(OscillatorSyncEnum mode) { return (static_cast<int>(mode) & 2) != 0; }
