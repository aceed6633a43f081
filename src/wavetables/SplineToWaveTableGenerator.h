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
// oscillator's shape. Whoever rewrites the shape (a patch load, the editor, a shape document:
// never the audio thread) tells the generator, which copies the shape and wakes its own
// thread; that thread renders one cycle of 2048 samples, removes its mean, band-limits it into
// the ten levels and installs it in slot() for every voice. The thread sleeps until it is told;
// the render neither asks nor waits, whatever type the oscillator plays (a render costs about a
// millisecond on its own thread).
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
    // outlive the generator.
    SplineToWaveTableGenerator(int oscillatorIndex, const SplinePointData* source, const SharedSplineData* shared);
    ~SplineToWaveTableGenerator();
    SplineToWaveTableGenerator(const SplineToWaveTableGenerator&) = delete;
    SplineToWaveTableGenerator& operator=(const SplineToWaveTableGenerator&) = delete;

    // Any thread but the audio thread, right after rewriting the shape and still holding what
    // keeps other writers away: copies the shape and wakes the render thread. Returns at once;
    // shapes handed over while a render runs are not rendered one by one: the newest follows.
    void shapeChanged();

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
    // A shape as handed over: its records and what the renderer reads of its counter.
    struct ShapeCopy
    {
        SplinePointRecords points {};
        int32_t count = -1;
        bool hasModulation = false;
    };

    void run();
    void render(const ShapeCopy& shape);

    const int oscillatorIndex;
    const juce::String name;
    const SplinePointData* const source;
    const SharedSplineData* const shared;
    const int32_t loadNumber;
    WaveTableSlot tableSlot;

    // The render thread's.
    SplineOscillator renderer { 4 };
    SharedSplineData renderState;
    std::atomic<int32_t> installedCount { -1 };
    std::atomic<int> numRenders { 0 };

    std::function<void()> renderStartHook;

    // Under the mutex: the newest shape handed over and not yet taken, whether the thread is
    // rendering, and whether it should stop.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    ShapeCopy pending;
    bool hasPending = false;
    bool rendering = false;
    int32_t handedCount = -1; // the count of the newest shape handed over
    bool stopping = false;
    std::thread thread;
};
