/*
 * Checks the shared phase state of free-running LFOs. fillPhases writes one phase per sample,
 * wraps at 1 and carries the phase across calls, and it refuses blocks longer than its table. The
 * processor test then checks that one block advances only an LFO that is both free-running and
 * used by a modulation, at the rate set for it.
 */
#include "engine/EngineContext.h"
#include "engine/PluginProcessor.h"
#include "parameters/LFOHelper.h"
#include "parameters/ModulationTypes.h"
#include "splines/SharedSplineEnvelopeWrapperState.h"

#include <gtest/gtest.h>

TEST(FreeRunningLfo, PhaseWrapsAndRunsOnAcrossBlocks)
{
    SharedSplineEnvelopeWrapperState state;
    state.phase[2] = 0.5;
    // Starting at 0.5 with step 0.25 it writes 0.5, 0.75, 0.0, 0.25 and leaves the phase at 0.5,
    // which the second call then starts from.
    state.fillPhases(2, 4, 0.25);
    const auto& table = state.phases[2];
    EXPECT_EQ(table[0], 0.5f);
    EXPECT_EQ(table[2], 0.0f); // 0.5 + 0.5 wraps to 0 before it is written
    state.fillPhases(2, 2, 0.25);
    EXPECT_EQ(table[0], 0.5f);

    // A block longer than the table is refused rather than written past its end.
    const double phaseBefore = state.phase[2];
    // capacity() + 1 is one sample too many, so the stored phase must stay untouched.
    state.fillPhases(2, state.capacity() + 1, 0.01);
    EXPECT_EQ(state.phase[2], phaseBefore);
}

TEST(FreeRunningLfo, SynthesiserAdvancesOnlyActiveFreeRunningLfosAtTheirRate)
{
    OndrelAudioProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    auto& state = processor.getSharedLfoState();
    processor.getSplineLfo(0).setCycleMode(SharedSplineEnvelopeWrapperState::freeRunningMode);
    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.5f);
    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(1), 0.5f); // in use, host synced
    processor.getSplineLfo(2).setCycleMode(SharedSplineEnvelopeWrapperState::freeRunningMode); // free, unused
    processor.setLfoFreeRate(0, true);
    processor.setParameter(params::lfo_rate(0), 1.0f); // 100 Hz

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    // 64 host samples give 256 voice samples here. The phase at voice sample 255 is 255 steps of
    // 100 / 192000, about 0.133, and the stored phase has taken 256 steps.
    const double increment = 100.0 / (4 * 48000.0);
    EXPECT_NEAR(state.phases[0][255], 255 * increment, 1e-5);
    EXPECT_NEAR(state.phase[0], 256 * increment, 1e-5);
    // LFO 1 is used but host-synced, and LFO 2 is free-running but unused, so neither may move.
    EXPECT_EQ(state.phase[1], 0.0);
    EXPECT_EQ(state.phase[2], 0.0);
}
