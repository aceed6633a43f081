/*
 * Times one OscillatorWrapper slot set to a classic saw at volume 0.8, started once at the
 * increment of a held MIDI note. It then renders fixed-size blocks without sync.
 */
#include "oscillators/OscillatorWrapper.h"
#include "parameters/EventAggregator.h"
#include "parameters/ModulationList.h"
#include "parameters/ParameterHandler.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>

namespace
{
constexpr double kOversampledRate = 4 * 48000.0;

// One classic saw slot rendering 256-sample blocks at a held MIDI note (the argument), as a
// voice drives it. realtime_factor: seconds of oversampled audio per CPU second.
void classicSawSlot(benchmark::State& state)
{
    auto events = std::make_shared<EventAggregator>("oscillator bench");
    ParameterHandler parameters { events };
    parameters.setParam(params::osc_pulse_width(0), 0.5);
    modulation::ModulationList modulationList;

    OscillatorWrapper slot(0, parameters, modulationList);
    slot.setClassicShape(ClassicOscillator::Saw);
    slot.setVolume(0.8f);
    const auto note = static_cast<double>(state.range(0));
    // MIDI note to phase step: 8.1757989156437 × 2^(note/12) Hz divided by the 192 kHz rate. For
    // note 69 that is 440 Hz, or about 0.00229 per sample. For note 120 it is about 8372 Hz, or
    // 0.0436.
    const auto increment = static_cast<float>(8.1757989156437 * std::pow(2.0, note / 12.0) / kOversampledRate);
    slot.resetForNoteStart(-1, increment);

    for (auto _ : state)
    {
        slot.calculateBlock(OscillatorWrapper::kBlockSize, increment, OscillatorSyncEnum::NoSync, nullptr);
        benchmark::DoNotOptimize(slot.getOutput());
        benchmark::ClobberMemory();
    }

    const double samples = static_cast<double>(state.iterations()) * OscillatorWrapper::kBlockSize;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["realtime_factor"] = benchmark::Counter(samples / kOversampledRate, benchmark::Counter::kIsRate);
}
} // namespace

// Notes from a low A up to high pitches, where a saw has fewer harmonics below the rate.
BENCHMARK(classicSawSlot)->ArgName("note")->Arg(45)->Arg(69)->Arg(96)->Arg(120);
