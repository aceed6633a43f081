#include "engine/Globals.h"
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

using Setup = std::function<void(OndrelAudioProcessor&, juce::MidiBuffer& firstBlock)>;

// Renders 512-sample host blocks at 48 kHz through the whole processor, as a host would,
// after the setup has chosen parameters and the notes of the first block.
void renderThroughProcessor(benchmark::State& state, const Setup& setup)
{
    OndrelAudioProcessor processor;
    juce::MidiBuffer firstBlock;
    setup(processor, firstBlock);
    processor.prepareToPlay(hostRate, hostBlock);

    juce::AudioBuffer<float> buffer(2, hostBlock);
    juce::MidiBuffer none;
    processor.processBlock(buffer, firstBlock);

    for (auto _ : state)
    {
        processor.processBlock(buffer, none);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    const double audioSeconds = static_cast<double>(state.iterations()) * hostBlock / hostRate;
    state.counters["realtime_factor"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

void BM_EmptyRenderLoop(benchmark::State& state)
{
    renderThroughProcessor(state, [](OndrelAudioProcessor&, juce::MidiBuffer&) {});
}
BENCHMARK(BM_EmptyRenderLoop);
} // namespace
