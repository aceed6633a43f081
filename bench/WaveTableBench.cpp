#include "wavetables/EnvelopeLowPass.h"
#include "wavetables/FramePool.h"
#include "wavetables/WaveTableBuilder.h"
#include "wavetables/WaveTableFile.h"
#include "wavetables/WaveTableOscillator.h"
#include "wavetables/SplineToWaveTableGenerator.h"
#include "dsp/simd/InstructionSet.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int N = WaveTable::frameLength;

std::vector<float> noiseFrames(int frames)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(static_cast<size_t>(frames) * N);
    for (auto& x : samples)
        x = uniform(random);
    return samples;
}

// All ten levels of a 256-frame table, as a file or an expression is built: the frames in
// parallel on the process's pool plus the calling thread.
void bandLimit256Frames(benchmark::State& state)
{
    const auto samples = noiseFrames(256);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto table = std::make_unique<WaveTable>(256);
        state.ResumeTiming();
        createWaveTable(samples.data(), *table);
        benchmark::DoNotOptimize(table->level(255, 9));
    }
    state.counters["threads"] = FramePool::shared().getNumWorkers() + 1;
}

// The same work on one thread: levels 1-9 of each of 256 frames in turn.
void bandLimit256FramesOneThread(benchmark::State& state)
{
    const auto samples = noiseFrames(256);
    auto table = std::make_unique<WaveTable>(256);
    quickCreateWaveTable(samples.data(), *table);
    for (auto _ : state)
    {
        for (int frame = 0; frame < 256; ++frame)
            bandLimitFrameLevels(table->writableLevel(frame, 0));
        benchmark::ClobberMemory();
    }
}

// One level of one cycle through the transform, and as the plain sum of 301 taps per sample.
void envelopeLowPassOneCycle(benchmark::State& state)
{
    const auto src = noiseFrames(1);
    std::vector<float> dst(N);
    for (auto _ : state)
    {
        envelopeLowPass(src.data(), dst.data(), 0.25);
        benchmark::DoNotOptimize(dst.data());
    }
}

void tapSumOneCycle(benchmark::State& state)
{
    const auto src = noiseFrames(1);
    std::vector<float> taps(301, 1.0f / 301.0f), buffer(3 * N), dst(N);
    for (int i = 0; i < 3 * N; ++i)
        buffer[static_cast<size_t>(i)] = src[static_cast<size_t>(i % N)];
    for (auto _ : state)
    {
        for (int n = 0; n < N; ++n)
        {
            float y = 0.0f;
            for (int k = 0; k < 301; ++k)
                y += buffer[static_cast<size_t>(1898 + n + k)] * taps[static_cast<size_t>(k)];
            dst[static_cast<size_t>(n)] = y;
        }
        benchmark::DoNotOptimize(dst.data());
    }
}
// Reading a 256-frame 32-bit float WAV held in memory: chunk check, reader, first channel.
void decode256FrameWav(benchmark::State& state)
{
    const auto samples = noiseFrames(256);
    juce::MemoryOutputStream file;
    file.write("RIFF", 4);
    file.writeInt(4 + 24 + 8 + static_cast<int>(samples.size()) * 4);
    file.write("WAVEfmt ", 8);
    file.writeInt(16);
    file.writeShort(3);
    file.writeShort(1);
    file.writeInt(44100);
    file.writeInt(44100 * 4);
    file.writeShort(4);
    file.writeShort(32);
    file.write("data", 4);
    file.writeInt(static_cast<int>(samples.size()) * 4);
    file.write(samples.data(), samples.size() * 4);
    for (auto _ : state)
    {
        auto contents = decodeWaveTableFile(file.getData(), file.getDataSize(), ".wav");
        benchmark::DoNotOptimize(contents->samples.data());
    }
}
// One wavetable oscillator's 256-sample block at 440 Hz from a 256-frame table: argument 0 a
// fixed position between two frames, 1 a position moved per sample by the matrix. Second
// argument: the instruction set (0 SSE2, 1 AVX2, 2 AVX-512).
void wavetableOscillatorBlock(benchmark::State& state)
{
    const auto set = static_cast<dsp::simd::InstructionSet>(state.range(1));
    if (static_cast<int>(set) > static_cast<int>(dsp::simd::supportedInstructionSet()))
    {
        state.SkipWithError("instruction set not supported here");
        return;
    }
    const dsp::simd::ScopedInstructionSetLimit limit(set);
    state.SetLabel(dsp::simd::nameOf(set));

    auto table = std::make_shared<WaveTable>(256);
    createWaveTable(noiseFrames(256).data(), *table);
    WaveTableSlot slot;
    slot.install(table, true);
    WaveTableOscillator oscillator;
    oscillator.setVoiceRate(192000.0);
    oscillator.setSource(&slot);

    std::vector<float> out(256), modulation(256);
    for (int i = 0; i < 256; ++i)
        modulation[static_cast<size_t>(i)] = 0.3f * static_cast<float>(i) / 256.0f;
    WaveTableControls controls;
    controls.position = 0.37f;
    if (state.range(0) == 1)
        controls.positionModulation = modulation.data();
    for (auto _ : state)
    {
        oscillator.calculateBlock(256, out.data(), 440.0f / 192000.0f, nullptr, nullptr, controls);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples_per_s"] = benchmark::Counter(256.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// What a spline slot's generator does on its thread for one shape edit: one cycle rendered
// from a six-point shape of curves (by a renderer made for the call), its mean removed, its
// ten levels band-limited.
void splineShapeToTable(benchmark::State& state)
{
    const double points[][7] = {
        // type, x, y, control 1 x, y, control 2 x, y
        { 0, 0.0, 0.738, 0, 0, 0, 0 },       { 3, 0.319, 0.282, 0.1, 0.2, 0.2, 0.6 }, { 3, 0.5, 1.0, 0.4, 0.0, 0.45, 1.0 },
        { 1, 0.672, 0.114, 0, 0, 0, 0 },     { 3, 0.826, 0.745, 0.7, 0.9, 0.75, 0.1 }, { 1, 1.0, 0.738, 0, 0, 0, 0 },
    };
    std::vector<double> shape(spline::shapeBlockSize, 0.0);
    for (int k = 0; k < spline::numPoints; ++k)
    {
        double* p = shape.data() + k * spline::slotsPerPoint;
        if (k >= 6)
        {
            p[spline::slot::type] = 0.10;
            continue;
        }
        p[spline::slot::type] = points[k][0] / 100.0;
        p[spline::slot::x] = points[k][1];
        p[spline::slot::y] = points[k][2];
        p[spline::slot::control1X] = points[k][3];
        p[spline::slot::control1Y] = points[k][4];
        p[spline::slot::control2X] = points[k][5];
        p[spline::slot::control2Y] = points[k][6];
    }
    SplinePointRecords records {};
    SharedSplineData shared;
    updateOsc4DataFromParams(records.data(), shape.data(), &shared);

    std::vector<float> cycle(SplineToWaveTableGenerator::kCycleLength);
    for (auto _ : state)
    {
        SplineToWaveTableGenerator::renderCycle(records.data(), shared, cycle.data());
        auto table = std::make_shared<WaveTable>(1);
        createWaveTable(cycle.data(), *table);
        benchmark::DoNotOptimize(table->level(0, 9));
    }
}
} // namespace

BENCHMARK(splineShapeToTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(wavetableOscillatorBlock)->ArgsProduct({ { 0, 1 }, { 0, 1, 2 } })->Unit(benchmark::kMicrosecond);
BENCHMARK(bandLimit256Frames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bandLimit256FramesOneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(envelopeLowPassOneCycle)->Unit(benchmark::kMicrosecond);
BENCHMARK(tapSumOneCycle)->Unit(benchmark::kMicrosecond);
BENCHMARK(decode256FrameWav)->Unit(benchmark::kMillisecond);
