#pragma once

#include <atomic>
#include <string>
#include <vector>

// One tempo-locked LFO rate: numerator/denominator beats per cycle at the host tempo.
struct LFO_SyncSpeed
{
    LFO_SyncSpeed(double numerator, double denominator, double bpm = 120.0);
    // Copyable so that the table can be sorted once when it is built.
    LFO_SyncSpeed(const LFO_SyncSpeed& other);
    LFO_SyncSpeed& operator=(const LFO_SyncSpeed& other);

    double beatsPerCycle() const { return numerator / denominator; }
    double rateInHz() const { return (bpm.load(std::memory_order_relaxed) / 60.0) / beatsPerCycle(); }

    double numerator;
    double denominator;
    // Written by the render when the host tempo changes, read by the editor without a lock.
    std::atomic<double> bpm;
};

// Orders the table from the slowest rate (most beats per cycle) to the fastest.
bool syncSpeedCompare(const LFO_SyncSpeed& a, const LFO_SyncSpeed& b);

// The process-wide table of tempo-locked LFO rates and the mapping of an LFO rate value
// (0..1) to hertz, free or snapped to the table.
class LFOHelper
{
public:
    static constexpr int numSyncSpeeds = 55;

    // Built on the first call, from any thread.
    static LFOHelper& instance();

    // v³ · 99.95 + 0.05: from 0.05 Hz at 0 to 100 Hz at 1.
    static double freeRateInHz(double value);

    // The first entry, from the slowest, at least as fast as the rate; the fastest entry when
    // none is.
    const LFO_SyncSpeed& syncSpeedForRate(double hz) const;
    const LFO_SyncSpeed& syncSpeedForValue(double value) const { return syncSpeedForRate(freeRateInHz(value)); }

    // The LFO rate for a rate value: free, or snapped to the table at the current tempo.
    double rateInHz(double value, bool freeRate) const;

    // The editor's text: "0.05 hz" free, "1/8 bpm" tempo-locked.
    std::string toString(double value, bool inHz) const;

    // Called by the render when the host tempo changes; other tempos are ignored.
    void setTempo(double bpm);

    const std::vector<LFO_SyncSpeed>& getSyncSpeeds() const { return syncSpeeds; }

private:
    LFOHelper();

    std::vector<LFO_SyncSpeed> syncSpeeds;
};
