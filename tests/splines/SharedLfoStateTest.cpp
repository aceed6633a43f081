#include "engine/EngineContext.h"
#include "engine/PluginProcessor.h"
#include "parameters/LFOHelper.h"
#include "splines/SharedSplineEnvelopeWrapperState.h"

#include <gtest/gtest.h>

TEST(FreeRunningLfo, PhaseWrapsAndRunsOnAcrossBlocks)
{
    SharedSplineEnvelopeWrapperState state;
    state.phase[2] = 0.9f;
    state.fillPhases(2, 4, 0.05);
    const auto& table = state.phases[2];
    EXPECT_FLOAT_EQ(table[0], 0.9f);
    EXPECT_NEAR(table[2], 0.0f, 1e-6); // 0.9 + 0.1 wraps to 0 before it is written
    state.fillPhases(2, 2, 0.05);
    EXPECT_NEAR(table[0], 0.1f, 1e-6);

    // A block longer than the table is refused rather than written past its end.
    const float phaseBefore = state.phase[2];
    state.fillPhases(2, state.capacity() + 1, 0.01);
    EXPECT_EQ(state.phase[2], phaseBefore);
}

TEST(FreeRunningLfo, SynthesiserAdvancesOnlyActiveFreeRunningLfosAtTheirRate)
{
    OndrelAudioProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    auto& state = processor.getSharedLfoState();
    state.active[0] = true;
    state.mode[0] = SharedSplineEnvelopeWrapperState::freeRunningMode;
    state.active[1] = true; // active but synced to the host: not free running
    processor.setLfoFreeRate(0, true);
    processor.setParameter(params::lfo_rate(0), 1.0f); // 100 Hz

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    const double increment = 100.0 / (4 * 48000.0);
    EXPECT_NEAR(state.phases[0][255], 255 * increment, 1e-5);
    EXPECT_NEAR(state.phase[0], 256 * increment, 1e-5);
    EXPECT_EQ(state.phase[1], 0.0f);
}
