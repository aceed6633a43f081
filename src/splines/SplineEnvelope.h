#pragma once

#include "splines/SplineOscillator.h"
#include "splines/SplinePointData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

// One spline LFO shape rendered once into a table whenever it changes, for every voice to
// read at its own phase.
//
// The render never holds the lock: the audio thread converts the shape array into points
// under a try-lock (a short copy), renders into the spare table, and swaps it in under another
// try-lock. The editor holds the lock only while it writes the array or copies the live table,
// so neither side ever waits for a whole render, and the audio thread never waits at all:
// when the lock is busy the work is left for the next block.
class SplineEnvelope
{
public:
    static constexpr int tableLength = 8192;
    static constexpr int maxRenderLength = SplineOscillator::maxSamplesPerCycle;

    // capacity: the longest table this envelope renders (at most 44100); both tables are
    // allocated here.
    explicit SplineEnvelope(int curveSteps = 3, int capacity = tableLength);

    // --- audio thread (or whichever single thread renders this envelope)
    // Brings the table up to date with the shape array (at least 480 values) for voices
    // running at voiceRate samples per second. Returns false when the lock was busy, so that
    // the caller keeps its refresh request for the next block.
    bool refresh(const double* array, double voiceRate, int length = tableLength);
    // True when the table must be rendered again: the first time, after setUnipolar, after a
    // rate change, when the array's points differ from those last rendered (modulation
    // amounts do not count), or for another length. Takes the lock; call with it held.
    bool checkNeedToUpdate(const double* array, int length, double voiceRate);
    // Renders the points last converted into the spare table and publishes it. A length above
    // the capacity is refused and the table keeps its content.
    void updateNrOfSamples(int length, double voiceRate);
    // The live table and its length (0 until the first render); a guard value after the last
    // repeats the first, for interpolation.
    const float* getTable() const { return tables[static_cast<size_t>(live)].data(); }
    int getTableLength() const { return liveLength; }

    // --- editor side
    // "0..1" (values 1 - y) or "-1..1" (values 1 - 2y); the next refresh renders again.
    void setUnipolar(bool unipolar);
    bool isUnipolar() const { return unipolar.load(std::memory_order_relaxed); }
    // Copies up to n values of the live table; returns how many.
    int copyTable(float* destination, int n) const;
    // Held by whoever writes the shape array on another thread than the renderer.
    juce::CriticalSection& getLock() { return lock; }

    // Hands a table rendered while the lock was busy to the voices, when the lock is free now.
    void publishPendingTable();

    // How many renders happened; for tests and benchmarks.
    int getRenderCount() const { return renderCount; }

private:

    juce::CriticalSection lock;
    SplineOscillator renderer;
    SplinePointRecords points {};
    SplinePointRecords candidate {};
    SharedSplineData counter;
    const int capacity;

    std::array<std::vector<float>, 2> tables;
    int live = 0;
    int liveLength = 0;
    bool pending = false;
    int pendingLength = 0;

    std::atomic<bool> unipolar { false };
    std::atomic<bool> forceUpdate { false };
    bool firstCheckDone = false;
    int renderedLength = 0;
    double renderedRate = 0.0;
    bool pointsAreNew = false;
    int renderCount = 0;
};
