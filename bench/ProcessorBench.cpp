#include "engine/EngineContext.h"
#include "engine/PluginProcessor.h"
#include "parameters/ModulationTypes.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <utility>

namespace
{
using namespace modulation;

constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

// What a case plays: how many notes, and how the patch differs from the default one.
struct Scenario
{
    int notes = 0;
    std::function<void(OndrelAudioProcessor&)> patch;
};

// Renders 512-sample host blocks at 48 kHz through the whole processor, as a host would, with
// the scenario's notes held. Reports seconds of audio per CPU second.
void renderThroughProcessor(benchmark::State& state, const Scenario& scenario)
{
    OndrelAudioProcessor processor;
    if (scenario.patch)
        scenario.patch(processor);
    processor.prepareToPlay(hostRate, hostBlock);

    juce::MidiBuffer firstBlock;
    for (int n = 0; n < scenario.notes; ++n)
        firstBlock.addEvent(juce::MidiMessage::noteOn(1, 36 + (n * 7) % 60, static_cast<juce::uint8>(100)), 0);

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

void useSlots(OndrelAudioProcessor& processor, int slots)
{
    for (int k = 0; k < params::numOscillatorSlots; ++k)
        processor.setParameter(params::osc_volume(k), k < slots ? 0.5f : 0.0f);
}

void unison(OndrelAudioProcessor& processor, int copies)
{
    processor.setParameter(params::unison_voices, static_cast<float>(copies - 1) / 100.0f);
    processor.setParameter(params::unison_spread, 0.4f);
}

void filterType(OndrelAudioProcessor& processor, int type)
{
    processor.setFilterType(type);
    processor.setParameter(params::filter_cutoff, 0.5f);
    processor.setParameter(params::filter_resonance, 0.4f);
}

// Envelope 2 and oscillator 1 on every slot's pitch, sync, pulse width and volume, and on
// the filter.
void modulateEverySlot(OndrelAudioProcessor& processor)
{
    for (int k = 0; k < params::numOscillatorSlots; ++k)
        for (int field : { TuneField, FineTuneField, PulseWidthField, VolumeField, SyncField })
            processor.addModulation(oscillatorTarget(k, field), Envelope1 + 1, 0.2f);
    processor.addModulation(oscillatorTarget(1, TuneField), Oscillator1, 0.05f);
    for (int target : { FilterCutoff, FilterResonance, FilterDrive })
        processor.addModulation(target, Envelope1 + 1, 0.3f);
}

// Every effect switched on at a busy setting.
void allEffects(OndrelAudioProcessor& processor)
{
    const std::pair<int, float> settings[] = {
        { params::saturation_amount, 0.4f }, { params::saturation_type, 0.04f }, { params::chorus_mix, 0.5f },
        { params::chorus_depth, 0.6f }, { params::echo_mix, 0.4f }, { params::echo_flutter, 0.5f },
        { params::echo_saturation, 0.3f }, { params::reverb_mix, 0.3f }, { params::reverb_size, 0.7f },
        { params::reverb_ducking, 0.3f }, { params::compressor_mix, 1.0f },
    };
    for (const auto& [index, value] : settings)
        processor.setParameter(index, value);
}

// Spline LFOs on the filter cutoff of every voice, one cycle mode after another; with all
// five, one of them also moves another's rate.
void splineLfosOnCutoff(OndrelAudioProcessor& processor, int count)
{
    for (int k = 0; k < count; ++k)
    {
        processor.getSplineLfo(k).setCycleMode(k % 4);
        processor.setLfoFreeRate(k, k % 2 == 0);
        processor.addModulation(FilterCutoff, lfoSource(k), 0.1f);
    }
    if (count == 5)
        processor.addModulation(lfoRateTarget(1), lfoSource(4), 0.3f);
}

// Every slot in the wavetable type, playing the init table.
void wavetables(OndrelAudioProcessor& processor)
{
    for (int k = 0; k < params::numOscillatorSlots; ++k)
        processor.setParameter(params::osc_type(k), 0.02f);
    processor.waitForWaveTables();
}

// Envelope 2 on every slot's table position, which then moves sample by sample.
void modulateEveryPosition(OndrelAudioProcessor& processor)
{
    for (int k = 0; k < params::numOscillatorSlots; ++k)
        processor.addModulation(oscillatorTarget(k, WaveTablePositionField), Envelope1 + 1, 0.5f);
}

// Every slot's reading phase bent by "bend+".
void bendEveryPhase(OndrelAudioProcessor& processor)
{
    for (int k = 0; k < params::numOscillatorSlots; ++k)
    {
        processor.setParameter(params::osc_mod_type(k), 0.07f);
        processor.setParameter(params::osc_mod(k), 0.3f);
    }
}

const Scenario cases[] = {
    /* 0 */ { 0, {} },
    /* 1 */ { 1, {} },
    /* 2 */ { 8, {} },
    /* 3 */ { 1, [](auto& p) { useSlots(p, 1); filterType(p, 0); } },
    /* 4 */ { 8, [](auto& p) { useSlots(p, 3); filterType(p, 0); } },
    /* 5 */ { 32, [](auto& p) { useSlots(p, 3); filterType(p, 0); } },
    /* 6 */ { 32, [](auto& p) { useSlots(p, 3); unison(p, 5); filterType(p, 0); } },
    /* 7 */ { 32, [](auto& p) { useSlots(p, 1); filterType(p, 1); } },
    /* 8 */ { 32, [](auto& p) { useSlots(p, 1); filterType(p, 3); } },
    /* 9 */ { 16, [](auto& p) { useSlots(p, 2); filterType(p, 1);
                                p.addModulation(FilterCutoff, Envelope1 + 1, 0.5f);
                                p.addModulation(oscillatorTarget(1, TuneField), Envelope1 + 1, 0.1f); } },
    /* 10 */ { 32, [](auto& p) { useSlots(p, 3); unison(p, 5); filterType(p, 1); } },
    /* 11 */ { 32, [](auto& p) { useSlots(p, 3); unison(p, 5); filterType(p, 1); modulateEverySlot(p); } },
    /* 12 */ { 32, [](auto& p) { useSlots(p, 3); unison(p, 5); filterType(p, 1); modulateEverySlot(p); allEffects(p); } },
    /* 13 */ { 1, [](auto& p) { allEffects(p); } },
    /* 14 */ { 32, [](auto& p) { useSlots(p, 1); filterType(p, 1); splineLfosOnCutoff(p, 1); } }, // case 7 and one LFO
    /* 15 */ { 32, [](auto& p) { useSlots(p, 1); filterType(p, 1); splineLfosOnCutoff(p, 5); } },
    /* 16 */ { 32, {} },
    /* 17 */ { 32, [](auto& p) { useSlots(p, 3); unison(p, 5); filterType(p, 0); wavetables(p); } },
    /* 18 */ { 32, [](auto& p) { useSlots(p, 3); unison(p, 5); filterType(p, 0); wavetables(p); modulateEveryPosition(p); } },
    /* 19 */ { 32, [](auto& p) { useSlots(p, 3); unison(p, 5); filterType(p, 0); wavetables(p); bendEveryPhase(p); } },
};

void BM_Render(benchmark::State& state)
{
    renderThroughProcessor(state, cases[state.range(0)]);
}

BENCHMARK(BM_Render)
    ->ArgName("case")
    ->DenseRange(0, static_cast<int>(std::size(cases)) - 1)
    ->Unit(benchmark::kMicrosecond);
} // namespace
