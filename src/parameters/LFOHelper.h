#pragma once

#include <array>
#include <string>

// One tempo-locked LFO rate: numerator/denominator beats per cycle.
struct LFO_SyncSpeed
{
    double numerator = 1.0;
    double denominator = 1.0;

    constexpr double beatsPerCycle() const { return numerator / denominator; }
    // The rate at a tempo. The tempo belongs to the instance that asks, never to the table.
    double rateInHz(double bpm) const { return (bpm / 60.0) / beatsPerCycle(); }
};

// Orders the table from the slowest rate (most beats per cycle) to the fastest.
constexpr bool syncSpeedCompare(const LFO_SyncSpeed& a, const LFO_SyncSpeed& b)
{
    return a.beatsPerCycle() > b.beatsPerCycle();
}

// The table of tempo-locked LFO rates, and the mapping of an LFO rate value (0..1) to hertz,
// free or snapped to the table at a tempo. The table is a constant built by the compiler:
// shared by every instance, never written, and never built on an audio thread.
class LFOHelper
{
public:
    static constexpr int numSyncSpeeds = 55;
    static constexpr double defaultBpm = 120.0;

    static const LFOHelper& instance();

    // v³ · 99.95 + 0.05: from 0.05 Hz at 0 to 100 Hz at 1.
    static double freeRateInHz(double value);

    // The first entry, from the slowest, at least as fast as the rate at the tempo; the
    // fastest entry when none is.
    const LFO_SyncSpeed& syncSpeedForRate(double hz, double bpm) const;
    const LFO_SyncSpeed& syncSpeedForValue(double value, double bpm) const { return syncSpeedForRate(freeRateInHz(value), bpm); }

    // The LFO rate for a rate value: free, or snapped to the table at the tempo.
    double rateInHz(double value, bool freeRate, double bpm) const;

    // The editor's text: "0.05 hz" free, "1/8 bpm" tempo-locked.
    std::string toString(double value, bool inHz, double bpm) const;

    constexpr const std::array<LFO_SyncSpeed, numSyncSpeeds>& getSyncSpeeds() const { return syncSpeeds; }

    constexpr LFOHelper();

private:
    std::array<LFO_SyncSpeed, numSyncSpeeds> syncSpeeds {};
};

constexpr LFOHelper::LFOHelper()
{
    // Beats per cycle. 3/5 is listed twice and 3/2 equals 6/4; the duplicates are harmless
    // because the first of equal rates is always the one chosen.
    constexpr double fractions[numSyncSpeeds][2] = {
        { 1, 128 }, { 1, 64 }, { 1, 48 }, { 1, 32 }, { 1, 16 }, { 1, 12 }, { 1, 8 }, { 1, 4 }, { 1, 2 }, { 1, 1 },
        { 2, 1 }, { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 }, { 8, 1 }, { 9, 1 }, { 10, 1 }, { 11, 1 }, { 12, 1 },
        { 13, 1 }, { 14, 1 }, { 15, 1 }, { 16, 1 }, { 20, 1 }, { 24, 1 }, { 32, 1 }, { 48, 1 }, { 64, 1 },
        { 3, 256 }, { 3, 128 }, { 3, 64 }, { 3, 32 }, { 3, 16 }, { 3, 8 }, { 5, 8 }, { 3, 4 }, { 5, 4 }, { 3, 2 },
        { 3, 5 }, { 3, 1 }, { 6, 4 },
        { 1, 3 }, { 1, 5 }, { 2, 3 }, { 2, 5 }, { 3, 5 }, { 4, 3 }, { 5, 3 }, { 8, 3 }, { 8, 5 }, { 16, 3 },
        { 32, 3 }, { 64, 3 }, { 128, 3 },
    };
    // A stable insertion sort: equal fractions keep the order above, so the texts never change.
    for (int i = 0; i < numSyncSpeeds; ++i)
    {
        const LFO_SyncSpeed speed { fractions[i][0], fractions[i][1] };
        int j = i;
        for (; j > 0 && syncSpeedCompare(speed, syncSpeeds[static_cast<size_t>(j - 1)]); --j)
            syncSpeeds[static_cast<size_t>(j)] = syncSpeeds[static_cast<size_t>(j - 1)];
        syncSpeeds[static_cast<size_t>(j)] = speed;
    }
}
