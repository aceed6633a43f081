#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "parameters/ModulationTypes.h"
#include "persistence/PatchDocument.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{
// A heavy patch: every parameter set, and a matrix entry from three sources on 40 targets in
// every one of the 160 voice and slave lists.
std::string heavyPatch()
{
    OndrelAudioProcessor processor;
    for (int index = 0; index < kNumParameters; ++index)
        processor.getParameterHandler().setParam(index, 0.001 * (index % 997) + 0.1);
    int added = 0;
    for (int target = 0; target < 160 && added < 40; ++target)
    {
        const bool before = processor.getFirstVoice().getModulationList().isTargetModulated(target);
        for (int source : { modulation::envelopeSource(1), modulation::envelopeSource(2), modulation::oscillatorSource(0) })
            processor.addModulation(target, source, 0.3f);
        added += !before && processor.getFirstVoice().getModulationList().isTargetModulated(target) ? 1 : 0;
    }
    return processor.savePatch().toStdString();
}

// Reading and checking the document: done before the render is held off.
void readingAPatch(benchmark::State& state)
{
    const std::string document = heavyPatch();
    for (auto _ : state)
        benchmark::DoNotOptimize(patch::readPatch(document.data(), document.size()));
    state.counters["bytes"] = static_cast<double>(document.size());
}
BENCHMARK(readingAPatch)->Unit(benchmark::kMicrosecond);

// The whole load; what it takes beyond reading is the time the render is held off.
void loadingAPatch(benchmark::State& state)
{
    const std::string document = heavyPatch();
    OndrelAudioProcessor processor;
    for (auto _ : state)
        processor.loadPatch(document.data(), document.size());
}
BENCHMARK(loadingAPatch)->Unit(benchmark::kMicrosecond);

// How long another thread, trying the processing lock as the render does, finds it refused
// while work runs on a thread of its own.
template <typename Work>
double secondsRenderHeldOff(OndrelAudioProcessor& processor, Work&& work)
{
    using Clock = std::chrono::steady_clock;
    auto& lock = processor.getProcessingLock();
    std::atomic<bool> finished { false };
    std::thread worker([&] {
        work();
        finished = true;
    });
    Clock::duration heldOff {};
    bool refused = false;
    Clock::time_point refusedSince;
    while (!finished)
    {
        const auto now = Clock::now();
        if (lock.tryEnter())
        {
            lock.exit();
            if (refused)
                heldOff += now - refusedSince;
            refused = false;
        }
        else if (!refused)
        {
            refused = true;
            refusedSince = now;
        }
    }
    if (refused)
        heldOff += Clock::now() - refusedSince;
    worker.join();
    return std::chrono::duration<double>(heldOff).count();
}

// What a load costs the render: how long the processing lock is refused while a heavy patch
// loads.
void renderHeldOffByALoad(benchmark::State& state)
{
    const std::string document = heavyPatch();
    OndrelAudioProcessor processor;
    for (auto _ : state)
        state.SetIterationTime(secondsRenderHeldOff(processor, [&] { processor.loadPatch(document.data(), document.size()); }));
}
BENCHMARK(renderHeldOffByALoad)->UseManualTime()->Unit(benchmark::kMicrosecond);

// And a save of the same patch (hosts save during playback).
void renderHeldOffByASave(benchmark::State& state)
{
    const std::string document = heavyPatch();
    OndrelAudioProcessor processor;
    processor.loadPatch(document.data(), document.size());
    for (auto _ : state)
        state.SetIterationTime(secondsRenderHeldOff(processor, [&] { benchmark::DoNotOptimize(processor.savePatch()); }));
}
BENCHMARK(renderHeldOffByASave)->UseManualTime()->Unit(benchmark::kMicrosecond);

void savingAPatch(benchmark::State& state)
{
    const std::string document = heavyPatch();
    OndrelAudioProcessor processor;
    processor.loadPatch(document.data(), document.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(processor.savePatch());
}
BENCHMARK(savingAPatch)->Unit(benchmark::kMicrosecond);
} // namespace
