/*
 * Times one AHDSREnvelope preparing blocks, with its parameters set through a ParameterHandler on
 * its own event bus and the work done under a ScopedAudioThread. Argument 1 first runs the
 * envelope into sustain, so every timed block holds. Argument 0 releases each note after more than
 * 50 sustain blocks and restarts it once it is inactive, so the timing covers every stage.
 */
#include "dsp/AHDSREnvelope.h"
#include "parameters/AudioThread.h"
#include "parameters/EventAggregator.h"
#include "parameters/ParameterHandler.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace
{
// 256-sample blocks of one envelope on the render thread. Argument 0: a curved attack,
// decay and release, note after note, the costly path; 1: holding the sustain level.
void BM_EnvelopeBlock(benchmark::State& state)
{
    // Four times 48 kHz, 192000 samples per second.
    constexpr double voiceRate = 4 * 48000.0;
    const bool sustaining = state.range(0) == 1;
    const ScopedAudioThread renderThread;
    auto bus = std::make_shared<EventAggregator>("envelope bench");
    ParameterHandler parameters { bus };
    parameters.setParam(params::env_attack(0), 0.2);
    parameters.setParam(params::env_decay(0), 0.3);
    parameters.setParam(params::env_sustain(0), 0.5);
    parameters.setParam(params::env_release(0), 0.3);
    parameters.setParam(params::env_curvyness(0), 0.7);

    AHDSREnvelope envelope(parameters, 0, voiceRate);
    envelope.reset();
    // The parameters above must let the envelope reach sustain, or this loop never ends.
    if (sustaining)
        while (envelope.getStage() != AHDSREnvelope::Stage::sustain)
            envelope.prepareSamples(AHDSREnvelope::maxBlockSize);

    int blocks = 0;
    for (auto _ : state)
    {
        envelope.prepareSamples(AHDSREnvelope::maxBlockSize);
        benchmark::DoNotOptimize(envelope.getPreparedSamples());
        if (!sustaining)
        {
            // The && means blocks only counts while in sustain.
            if (envelope.getStage() == AHDSREnvelope::Stage::sustain && ++blocks > 50)
                envelope.release();
            if (!envelope.isActive())
            {
                // Starts the next note and its sustain count together.
                envelope.reset();
                blocks = 0;
            }
        }
    }

    const double samples = static_cast<double>(state.iterations()) * AHDSREnvelope::maxBlockSize;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    // Seconds of oversampled envelope per second of processing.
    state.counters["realtime_factor"] = benchmark::Counter(samples / voiceRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EnvelopeBlock)->Arg(0)->Arg(1);
} // namespace
