/*
 * Times MultiModeFilter for each type except type 0. It runs fixed settings, per-sample cutoff,
 * resonance and drive, and the full VoiceFilter step on a stereo voice. The lane stage runs over
 * many channels at once for each instruction set. Each run copies the same noise input into its
 * buffers before processing. reportRealTime gives every single-filter case an rtf counter and
 * labels it with the type's menu text.
 */
#include "dsp/FilterLanes.h"
#include "dsp/MultiModeFilter.h"
#include "dsp/simd/InstructionSet.h"
#include "dsp/VoiceFilter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

// Each filter type over 256-sample blocks at the voice rate, fixed and fully modulated. The
// real-time factor counter is seconds of audio at a 192 kHz voice rate per CPU second.
namespace
{
// 256 samples per iteration, one block at the voice rate.
constexpr int blockSize = 256;
constexpr double voiceRate = 4.0 * 48000.0;
using Block = std::array<float, blockSize>;

// Seeded, so each run gets the same values, drawn in [low, high).
Block noise(unsigned seed, float low, float high)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> dist(low, high);
    Block block;
    for (auto& s : block)
        s = dist(random);
    return block;
}

// The counter counts 256 samples per iteration: 1000 iterations are 256000 / 192000 ≈ 1.33 s of
// audio.
void reportRealTime(benchmark::State& state)
{
    const double samples = static_cast<double>(state.iterations()) * blockSize;
    state.counters["rtf"] = benchmark::Counter(samples / voiceRate, benchmark::Counter::kIsRate);
    // Argument 0 is the filter type in every benchmark that calls this.
    state.SetLabel(filter::typeMenuTexts[static_cast<size_t>(state.range(0))]);
}

void fixedSettings(benchmark::State& state)
{
    MultiModeFilter filter;
    filter.setType(static_cast<int>(state.range(0)));
    const Block input = noise(1, -1.0f, 1.0f);
    Block buf;
    for (auto _ : state)
    {
        buf = input;
        filter.filterStaticBlockInternal(buf.data(), blockSize, 0.05f, 0.7f, 0.5f);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    reportRealTime(state);
}

void everythingModulated(benchmark::State& state)
{
    MultiModeFilter filter;
    filter.setType(static_cast<int>(state.range(0)));
    // Each control gets its own seed and range: cutoff 0.001 to 0.25, resonance 0 to 1, drive 0 to
    // 2, one value per sample.
    const Block input = noise(1, -1.0f, 1.0f), cutoffs = noise(2, 0.001f, 0.25f), resonances = noise(3, 0.0f, 1.0f),
                drives = noise(4, 0.0f, 2.0f);
    Block buf;
    for (auto _ : state)
    {
        buf = input;
        filter.filterBlockInternalFullModWithDrive(buf.data(), blockSize, cutoffs.data(), resonances.data(), drives.data());
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    reportRealTime(state);
}

// The voice's whole filter step on a stereo voice with the cutoff modulated; the counter
// counts the voice's seconds, both channels together.
void voiceFilterStereo(benchmark::State& state)
{
    VoiceFilter voiceFilter;
    voiceFilter.setType(static_cast<int>(state.range(0)));
    // Both channels start from the same noise.
    const Block input = noise(1, -1.0f, 1.0f), cutoffMod = noise(2, -0.2f, 0.2f);
    VoiceFilterInputs in;
    in.cutoff = 0.5f;
    in.resonance = 0.6f;
    in.overdrive = 0.3f;
    in.cutoffModulation = cutoffMod.data();
    in.hostSampleRate = 48000.0;
    Block left, right;
    for (auto _ : state)
    {
        left = input;
        right = input;
        voiceFilter.process(left.data(), right.data(), blockSize, in);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    reportRealTime(state);
}
} // namespace

// DenseRange from 1 skips type 0.
BENCHMARK(fixedSettings)->DenseRange(1, filter::numTypes - 1);
BENCHMARK(everythingModulated)->DenseRange(1, filter::numTypes - 1);
BENCHMARK(voiceFilterStereo)->DenseRange(1, filter::numTypes - 1);

// The lane stage on many voice channels at once, by instruction set; the counter counts the
// seconds of every channel together, so it compares directly with fixedSettings.
namespace
{
void channelsInLanes(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0)), channels = static_cast<int>(state.range(1));
    const auto set = static_cast<dsp::simd::InstructionSet>(state.range(2));
    // Relies on the enum being ordered from the smallest to the largest instruction set.
    if (set > dsp::simd::supportedInstructionSet())
    {
        state.SkipWithError("not supported here");
        return;
    }
    // The limit lasts until this function returns, covering the setup and the timed loop.
    const dsp::simd::ScopedInstructionSetLimit limit(set);

    // Both vectors are sized before jobs take raw pointers into them, so neither may grow after
    // this or the pointers would dangle.
    std::vector<MultiModeFilter> filters(static_cast<size_t>(channels));
    std::vector<Block> buffers(static_cast<size_t>(channels));
    FilterControls controls;
    controls.cutoff = 0.05f;
    controls.resonance = 0.7f;
    controls.drive = 0.5f;
    std::vector<FilterLaneJob> jobs;
    for (int j = 0; j < channels; ++j)
    {
        filters[static_cast<size_t>(j)].setType(type);
        jobs.push_back({ &filters[static_cast<size_t>(j)], buffers[static_cast<size_t>(j)].data(), &controls });
    }
    const Block input = noise(1, -1.0f, 1.0f);
    for (auto _ : state)
    {
        for (auto& buffer : buffers)
            buffer = input;
        dsp::filterInLanes(jobs.data(), channels, blockSize);
        benchmark::ClobberMemory();
    }
    // Counts every channel: 64 channels give 64 × 256 = 16384 samples per iteration.
    const double samples = static_cast<double>(state.iterations()) * blockSize * channels;
    state.counters["rtf"] = benchmark::Counter(samples / voiceRate, benchmark::Counter::kIsRate);
    state.SetLabel(std::string(filter::typeMenuTexts[static_cast<size_t>(type)]) + ", " + dsp::simd::nameOf(set));
}
} // namespace

// 4 types × 5 channel counts × 3 instruction sets give 60 runs. Sets the machine lacks end as
// errors.
BENCHMARK(channelsInLanes)->ArgsProduct({ { 1, 3, 4, 7 }, { 1, 8, 16, 32, 64 }, { 0, 1, 2 } });
