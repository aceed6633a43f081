/*
 * Measures the effect stages on fixed stereo noise blocks with Google Benchmark. BM_EffectChain
 * builds one Chain of prepared effects per run. Each iteration copies the same noise into left and
 * right and feeds it in 256-sample pieces through the stages the argument selects, always in the
 * order saturation, chorus, echo, reverb, compressor. BM_QuietChainUnderATempoRamp drives
 * EffectChain with default settings while the tempo changes. Both turn the iteration count into a
 * realtime_factor rate counter.
 */
#include "dsp/effects/Chorus.h"
#include "dsp/effects/ColorEcho.h"
#include "dsp/effects/Compressor.h"
#include "dsp/effects/EffectChain.h"
#include "dsp/effects/MirlReverb2.h"
#include "dsp/effects/Saturator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>

// The effect chain alone on a stereo block at 48 kHz, every stage busy, and each stage on its
// own. The real-time factor counter is seconds of audio per CPU second.
namespace
{
// Processed in 256-sample pieces below, so this must stay a multiple of 256 or the last piece
// would run past the arrays.
constexpr int blockSize = 512;
constexpr double rate = 48000.0;
using Block = std::array<float, blockSize>;

// A fixed seed gives the same block on every run, with samples in [-0.5, 0.5).
Block noise(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    Block block;
    for (auto& s : block)
        s = dist(random);
    return block;
}

// Holds one saturator and one compressor per channel, handed over in pairs to processPair. Every
// stage is prepared at 48 kHz before the first block.
struct Chain
{
    Chain()
    {
        for (auto& s : saturators)
            s.prepare(rate);
        chorus->onSampleRateChange(rate);
        chorus->setParameters(0.5f, 0.6f);
        echo->prepare(rate);
        echo->updateEchoValues(0.4f, 0.6f, 0.375f, 0.5f, 0.3f, 2.0f, 0.5f, 0.3f);
        reverb->prepare(rate);
        reverb->updateReverb(0.7f, 0.5f, 0.2f, 0.3f);
        for (auto& c : compressors)
            c.setParameters({ 0.2f, 0.4f, 0.1f, 0.5f, 1.0f }, rate);
    }

    Saturator saturators[2];
    std::unique_ptr<Chorus> chorus = std::make_unique<Chorus>();
    std::unique_ptr<ColorEcho> echo = std::make_unique<ColorEcho>();
    std::unique_ptr<MirlReverb2> reverb = std::make_unique<MirlReverb2>();
    Compressor compressors[2];
};

// The values 0 to 5 index stageNames and are the span registered with DenseRange, so a new stage
// needs a name and the range end moved with it.
enum Stage
{
    All,
    Saturation,
    ChorusStage,
    Echo,
    Reverb,
    CompressorStage
};
const char* stageNames[] = { "whole chain", "saturation (quad tube)", "chorus", "echo", "reverb", "compressor" };

void BM_EffectChain(benchmark::State& state)
{
    const auto stage = static_cast<Stage>(state.range(0));
    Chain chain;
    const Block inputL = noise(1), inputR = noise(2);
    Block left, right;
    for (auto _ : state)
    {
        // Restoring the input makes every iteration process the same signal instead of the
        // previous iteration's output.
        left = inputL;
        right = inputR;
        // Offsets 0 and 256: two pieces per 512-sample block, each of n = 256 samples.
        for (int offset = 0; offset < blockSize; offset += 256)
        {
            float* l = left.data() + offset;
            float* r = right.data() + offset;
            const int n = 256;
            if (stage == All || stage == Saturation)
            {
                Saturator::processPair(chain.saturators[0], chain.saturators[1], l, r, n, 0.4f, 0.04f);
            }
            if (stage == All || stage == ChorusStage)
                chain.chorus->process(l, r, n);
            if (stage == All || stage == Echo)
                chain.echo->process(l, r, n);
            if (stage == All || stage == Reverb)
                chain.reverb->blockMultiTapBasedReverbWithDuckingAndGate(l, r, n, 0.3f);
            if (stage == All || stage == CompressorStage)
            {
                Compressor::processPair(chain.compressors[0], chain.compressors[1], l, r, n);
            }
        }
        // Keeps the compiler from dropping the processing whose results are never read.
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    // kIsRate divides by the measured time: 1000 iterations are 1000 × 512 / 48000 ≈ 10.7 s of
    // audio, so 0.1 s of CPU reports about 107.
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
    state.SetLabel(stageNames[stage]);
}
} // namespace

BENCHMARK(BM_EffectChain)->ArgName("stage")->DenseRange(All, CompressorStage);

// The whole chain with every stage quiet, under a host's tempo ramp: the tempo moves at every
// block, which refreshes the echo each time. A quiet stage should cost next to nothing.
void BM_QuietChainUnderATempoRamp(benchmark::State& state)
{
    EffectChain chain;
    chain.prepare(rate);
    const EffectSettings quiet;
    // Value-initialised, so the chain is fed silence.
    Block left {}, right {};
    double bpm = 100.0;
    for (auto _ : state)
    {
        // Rises 0.01 bpm per block from 100 and wraps back after reaching 140, about 4000 blocks
        // per ramp.
        bpm = bpm >= 140.0 ? 100.0 : bpm + 0.01;
        chain.process(left.data(), right.data(), blockSize, quiet, bpm);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuietChainUnderATempoRamp);
