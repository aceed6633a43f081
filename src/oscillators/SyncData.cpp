/*
 * Keeps one block's sync points merged and in ascending order for the follower that walks them.
 */
#include "oscillators/SyncData.h"

#include <algorithm>

void SyncData::addSyncsFrom(const SyncData& other)
{
    for (const SyncPoint& point : other)
    {
        // Points beyond the 48-slot capacity are dropped.
        if (isFull())
            break;
        points[static_cast<std::size_t>(count++)] = point;
    }
    sort();
}

void SyncData::sort()
{
    std::sort(points.begin(), points.begin() + count, [](const SyncPoint& a, const SyncPoint& b) {
        return a.sampleIndex != b.sampleIndex ? a.sampleIndex < b.sampleIndex : a.fraction < b.fraction;
    });
}
