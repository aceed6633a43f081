#pragma once

#include "splines/SplineOscillator.h"
#include "splines/SplinePointData.h"
#include "wavetables/WaveTableSlot.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Keeps the one-frame wavetable that an oscillator in the spline type plays in step with the
// oscillator's shape. When the shape's change counter moves, one cycle of 2048 samples is
// rendered from the shape on the generator's own thread, its mean removed, band-limited into
// the ten levels and installed in slot() for every voice; the audio thread never waits for it.
//
// The slot holds a silent table until the first render is installed. Every table it installs
// has the same loadNumber: for the rest of the engine it stays the one table of the shape.
//
// One per oscillator of a plug-in instance. The tables are the instance's own and never go into
// the process-wide cache: two instances with different shapes must not play each other's.
class SplineToWaveTableGenerator
{
public:
    static constexpr int kCycleLength = 2048;

    // source: the 16 records of the oscillator's shape; shared: its change counter. Both must
    // outlive the generator, and whoever rewrites them must keep the caller of updateIfNeeded
    // or renderNow away meanwhile (the processor's processing lock).
    SplineToWaveTableGenerator(int oscillatorIndex, const SplinePointData* source, const SharedSplineData* shared);
    ~SplineToWaveTableGenerator();
    SplineToWaveTableGenerator(const SplineToWaveTableGenerator&) = delete;
    SplineToWaveTableGenerator& operator=(const SplineToWaveTableGenerator&) = delete;

    // Audio thread, at the start of a block in which the oscillator plays the spline type.
    // When the shape changed since the last render began and no render is under way, copies
    // the records and raises a flag the render thread polls. Never waits, wakes no thread,
    // allocates nothing.
    void updateIfNeeded() noexcept;

    // Any thread but the audio thread: brings the table up to the shape before returning (an
    // offline render before it plays, tests). Same rule for the shape's writers as above.
    void renderNow();

    // Blocks until no render is asked for or under way.
    void waitUntilIdle();

    const WaveTableSlot& slot() const noexcept { return tableSlot; }
    int getOscillatorIndex() const noexcept { return oscillatorIndex; }
    // "spline_to_wave_osc_" followed by the oscillator index.
    const juce::String& getName() const noexcept { return name; }
    int32_t getLoadNumber() const noexcept { return loadNumber; }
    // The change count of the shape whose render is installed; -1 before the first.
    int32_t getInstalledCount() const noexcept { return installedCount.load(std::memory_order_acquire); }
    // Renders so far.
    int getNumRenders() const noexcept { return numRenders.load(std::memory_order_acquire); }

    // Runs on the render thread at the start of every render (tests hold a render with it).
    // Set it before the first request.
    void setRenderStartHook(std::function<void()> hook) { renderStartHook = std::move(hook); }

    // One cycle of a shape with its mean removed (kCycleLength samples into cycle). A shape that
    // cannot be rendered gives silence. Allocates; off the audio thread.
    static void renderCycle(const SplinePointData* points, const SharedSplineData& state, float* cycle);

private:
    enum State : int
    {
        Idle,      // the copy below is free for the next request
        Requested, // a request holds the copy: being filled, then rendered
    };

    void requestCopy() noexcept;
    void run();
    void render();

    const int oscillatorIndex;
    const juce::String name;
    const SplinePointData* const source;
    const SharedSplineData* const shared;
    const int32_t loadNumber;
    WaveTableSlot tableSlot;

    // The copy being rendered: written by the request that moved the state from Idle to
    // Requested, then read by the render thread once ready is set.
    SplinePointRecords points {};
    SharedSplineData renderState;
    SplineOscillator renderer { 4 }; // the render thread's
    std::atomic<int32_t> requestedCount { -1 };

    std::atomic<int> state { Idle };
    std::atomic<bool> ready { false };
    std::atomic<int32_t> installedCount { -1 };
    std::atomic<int> numRenders { 0 };

    std::function<void()> renderStartHook;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    bool stopping = false;
    std::thread thread;
};
