/*
 * Keeps one oscillator's single-frame table in step with its spline shape by handing shapes from
 * callers to a worker thread under one mutex. shapeChanged copies the shape into pending and wakes
 * the worker. run takes the newest pending copy, renders it outside the lock with the thread's own
 * renderer, and installs the result in the slot under the generator's fixed loadNumber. renderNow
 * and waitUntilIdle block on idle until nothing is pending or rendering, and the destructor sets
 * stopping and joins.
 */
#include "wavetables/SplineToWaveTableGenerator.h"

#include "wavetables/WaveTableBuilder.h"
#include "wavetables/WaveTableNames.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace
{
// Points the renderer at the given records and counter, runs its setup calls, clears cycle, draws
// one cycle of kCycleLength samples into it and then subtracts the mean.
void renderInto(SplineOscillator& renderer, const SplinePointData* points, const SharedSplineData& state, float* cycle)
{
    renderer.setSource(points, &state);
    renderer.copyOsc4Data();
    renderer.sanityCheckModulatedPoints();
    renderer.reset();
    std::fill_n(cycle, SplineToWaveTableGenerator::kCycleLength, 0.0f);
    renderer.calculateFullEnvelope(SplineToWaveTableGenerator::kCycleLength, cycle, false);

    // A shape drawn above or below the middle would otherwise play with a DC offset.
    const double sum = std::accumulate(cycle, cycle + SplineToWaveTableGenerator::kCycleLength, 0.0);
    // The sum is taken in double before the division; a shape held at a constant 0.5, for example,
    // has mean 0.5 and becomes all zeros.
    const auto mean = static_cast<float>(sum / SplineToWaveTableGenerator::kCycleLength);
    for (int i = 0; i < SplineToWaveTableGenerator::kCycleLength; ++i)
        cycle[i] -= mean;
}
} // namespace

// The loadNumber is drawn once from the global counter, so every table this generator installs
// carries the same one.
SplineToWaveTableGenerator::SplineToWaveTableGenerator(int index, const SplinePointData* sourceRecords,
                                                       const SharedSplineData* sharedData)
    : oscillatorIndex(index), name(splineWaveTableName(index)), source(sourceRecords), shared(sharedData),
      loadNumber(latestLoadNr.fetch_add(1, std::memory_order_relaxed) + 1)
{
    // Silence until the first render is installed.
    tableSlot.install(std::make_shared<const WaveTable>(1, loadNumber), false);
    // The thread starts last, after the slot already holds the silent table, so slot() is never
    // empty and run() finds every field set.
    thread = std::thread([this] { run(); });
}

// stopping is set under the mutex so the worker's wait predicate cannot miss it; join waits for a
// render under way before the members go.
SplineToWaveTableGenerator::~SplineToWaveTableGenerator()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

void SplineToWaveTableGenerator::renderCycle(const SplinePointData* points, const SharedSplineData& state, float* cycle)
{
    // A fresh renderer for each call, so this static function shares no state with the worker's
    // renderer.
    SplineOscillator renderer(4);
    renderInto(renderer, points, state, cycle);
}

void SplineToWaveTableGenerator::shapeChanged()
{
    // Without records or a counter there is nothing to copy, and no render is asked for.
    if (source == nullptr || shared == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // A copy still waiting is overwritten, so only the newest shape is rendered.
        std::copy_n(source, spline::numPoints, pending.points.begin());
        pending.count = shared->count.load(std::memory_order_acquire);
        pending.hasModulation = shared->hasModulation.load(std::memory_order_relaxed);
        // Lets renderNow tell whether the counter has moved since the last handover.
        handedCount = pending.count;
        hasPending = true;
    }
    wake.notify_one();
}

void SplineToWaveTableGenerator::renderNow()
{
    bool behind = false;
    if (source != nullptr && shared != nullptr)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The shape is handed over again only when its counter differs from the last handed count;
        // otherwise renderNow just waits for what was already asked for.
        behind = shared->count.load(std::memory_order_acquire) != handedCount;
    }
    if (behind)
        shapeChanged();
    waitUntilIdle();
}

void SplineToWaveTableGenerator::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return !hasPending && !rendering; });
}

void SplineToWaveTableGenerator::run()
{
    ShapeCopy shape;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        // The predicate covers spurious wakeups and a notify sent before the wait began.
        wake.wait(lock, [this] { return stopping || hasPending; });
        if (stopping)
            break;
        // Working from a copy lets shapeChanged overwrite pending while the render runs unlocked.
        shape = pending;
        hasPending = false;
        rendering = true;

        // Unlocked so that shapeChanged and waitUntilIdle are not held up for the length of a
        // render.
        lock.unlock();
        render(shape);
        lock.lock();
        rendering = false;
        // If a newer shape arrived during the render, idle is not signalled: the loop takes that
        // shape next and waiters keep waiting.
        if (!hasPending)
            idle.notify_all();
    }
    // A shape left when stopping is dropped; nobody plays the table any more.
    hasPending = false;
    // Wakes any waitUntilIdle caller, which would otherwise block for ever once the thread has
    // ended.
    idle.notify_all();
}

void SplineToWaveTableGenerator::render(const ShapeCopy& shape)
{
    if (renderStartHook)
        renderStartHook();
    // The renderer reads this snapshot of the counter, not the live one a writer may be changing.
    renderState.count.store(shape.count, std::memory_order_relaxed);
    renderState.hasModulation.store(shape.hasModulation, std::memory_order_relaxed);
    std::array<float, kCycleLength> cycle {};
    renderInto(renderer, shape.points.data(), renderState, cycle.data());

    auto table = std::make_shared<WaveTable>(1, loadNumber);
    // All ten levels are filled before install, so voices never play an unfiltered version of this
    // table.
    createWaveTable(cycle.data(), *table);
    table->setFrameInterpolation(false);
    tableSlot.install(std::move(table), false);

    // Stored after install, so a reader that sees this count finds that shape's table already in
    // the slot.
    installedCount.store(shape.count, std::memory_order_release);
    numRenders.fetch_add(1, std::memory_order_acq_rel);
}
