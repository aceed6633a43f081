#include "wavetables/SplineToWaveTableGenerator.h"

#include "wavetables/WaveTableBuilder.h"
#include "wavetables/WaveTableNames.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <numeric>

namespace
{
// The render thread looks for work this often: the audio thread only raises a flag, since
// waking a thread is a system call it must not make, so a shape edit made while audio runs
// reaches the table within this time and the render's.
constexpr auto pollInterval = std::chrono::milliseconds(25);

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
    const auto mean = static_cast<float>(sum / SplineToWaveTableGenerator::kCycleLength);
    for (int i = 0; i < SplineToWaveTableGenerator::kCycleLength; ++i)
        cycle[i] -= mean;
}
} // namespace

SplineToWaveTableGenerator::SplineToWaveTableGenerator(int index, const SplinePointData* sourceRecords,
                                                       const SharedSplineData* sharedData)
    : oscillatorIndex(index), name(splineWaveTableName(index)), source(sourceRecords), shared(sharedData),
      loadNumber(latestLoadNr.fetch_add(1, std::memory_order_relaxed) + 1)
{
    // Silence until the first render is installed.
    tableSlot.install(std::make_shared<const WaveTable>(1, loadNumber), false);
    thread = std::thread([this] { run(); });
}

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
    SplineOscillator renderer(4);
    renderInto(renderer, points, state, cycle);
}

void SplineToWaveTableGenerator::updateIfNeeded() noexcept
{
    if (source == nullptr || shared == nullptr)
        return;
    if (state.load(std::memory_order_acquire) != Idle)
        return; // the newest shape is copied once the running render is installed
    if (shared->count.load(std::memory_order_acquire) == requestedCount.load(std::memory_order_relaxed))
        return;
    requestCopy();
}

// Copies the shape for the render thread and raises the flag its poll looks for.
void SplineToWaveTableGenerator::requestCopy() noexcept
{
    int expected = Idle;
    if (!state.compare_exchange_strong(expected, Requested, std::memory_order_acq_rel))
        return;
    std::copy_n(source, spline::numPoints, points.begin());
    const int32_t count = shared->count.load(std::memory_order_acquire);
    renderState.count.store(count, std::memory_order_relaxed);
    renderState.hasModulation.store(shared->hasModulation.load(std::memory_order_relaxed), std::memory_order_relaxed);
    requestedCount.store(count, std::memory_order_relaxed);
    ready.store(true, std::memory_order_release);
}

void SplineToWaveTableGenerator::renderNow()
{
    waitUntilIdle();
    if (source != nullptr && shared != nullptr && shared->count.load(std::memory_order_acquire) != requestedCount.load(std::memory_order_relaxed))
    {
        requestCopy();
        // Not the audio thread: the render thread may be woken rather than polled.
        const std::lock_guard<std::mutex> lock(mutex);
        wake.notify_one();
    }
    waitUntilIdle();
}

void SplineToWaveTableGenerator::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return state.load(std::memory_order_acquire) == Idle; });
}

void SplineToWaveTableGenerator::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        wake.wait_for(lock, pollInterval, [this] { return stopping || ready.load(std::memory_order_acquire); });
        if (stopping)
            break;
        if (!ready.exchange(false, std::memory_order_acq_rel))
            continue;

        lock.unlock();
        render();
        lock.lock();
        state.store(Idle, std::memory_order_release);
        idle.notify_all();
    }
    // A request left when stopping is dropped; nobody plays the table any more.
    state.store(Idle, std::memory_order_release);
    idle.notify_all();
}

void SplineToWaveTableGenerator::render()
{
    if (renderStartHook)
        renderStartHook();
    std::array<float, kCycleLength> cycle {};
    renderInto(renderer, points.data(), renderState, cycle.data());

    auto table = std::make_shared<WaveTable>(1, loadNumber);
    createWaveTable(cycle.data(), *table);
    table->setFrameInterpolation(false);
    tableSlot.install(std::move(table), false);

    installedCount.store(renderState.count.load(std::memory_order_relaxed), std::memory_order_release);
    numRenders.fetch_add(1, std::memory_order_acq_rel);
}
