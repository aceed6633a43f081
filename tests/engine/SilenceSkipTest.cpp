// Long silences skip the decimation filter and the effects. What resumes after a skipped
// silence must sound as it would had every piece run: the same phrase, played after a long
// silence, with skipping on and off.

#include "engine/PluginProcessor.h"
#include "parameters/ParameterTable.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct SkipCase
{
    const char* name;
    std::vector<std::pair<int, float>> settings;
};

class SilenceRun
{
public:
    SilenceRun(const std::vector<std::pair<int, float>>& settings, bool skip)
    {
        for (const auto& [index, value] : settings)
            processor.getParameters()[index]->setValue(value);
        processor.setSkipsSilence(skip);
        processor.setRateAndBufferSizeDetails(rate, block);
        processor.prepareToPlay(rate, block);
        midi.ensureSize(1024);
    }

    // One block; a chord starts at its first sample when asked, and ends when asked.
    const juce::AudioBuffer<float>& render(bool chordOn = false, bool chordOff = false)
    {
        midi.clear();
        for (int note : { 48, 55, 64 })
        {
            if (chordOn)
                midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
            if (chordOff)
                midi.addEvent(juce::MidiMessage::noteOff(1, note), 0);
        }
        buffer.clear();
        processor.processBlock(buffer, midi);
        skippedPieces += processor.getLastRenderStats().piecesSkipped;
        return buffer;
    }

    // A chord held for half a second, then silence for the given number of blocks.
    void phraseThenSilence(int silentBlocks)
    {
        render(true);
        for (int b = 1; b < 47; ++b)
            render();
        render(false, true);
        for (int b = 0; b < silentBlocks; ++b)
            render();
    }

    OndrelAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;
    int skippedPieces = 0;
};

float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < block; ++i)
            largest = std::max(largest, std::abs(a.getSample(channel, i) - b.getSample(channel, i)));
    return largest;
}

// Long enough for the longest tail of the cases below (repeats of the echo through a large
// reverb fall below -120 dBFS after about nine seconds) to fall silent and be skipped a while.
constexpr int silentBlocks = static_cast<int>(14.0 * rate / block);

const std::vector<SkipCase> skipCases {
    { "default patch", {} },
    { "chorus, echo with flutter, reverb and compressor",
      { { params::chorus_mix, 0.6f }, { params::chorus_depth, 0.7f }, { params::echo_mix, 0.5f },
        { params::echo_feedback, 0.3f }, { params::echo_time, 0.5f }, { params::echo_flutter, 0.6f },
        { params::reverb_mix, 0.4f }, { params::reverb_size, 0.8f }, { params::compressor_mix, 1.0f },
        { params::compressor_threshold, 0.1f } } },
    { "chorus", { { params::chorus_mix, 0.6f }, { params::chorus_depth, 0.7f } } },
    { "echo", { { params::echo_mix, 0.5f }, { params::echo_feedback, 0.3f }, { params::echo_time, 0.5f }, { params::echo_flutter, 0.6f } } },
    { "reverb", { { params::reverb_mix, 0.4f }, { params::reverb_size, 0.8f } } },
    { "compressor", { { params::compressor_mix, 1.0f }, { params::compressor_threshold, 0.1f } } },
    { "saturation", { { params::saturation_amount, 0.6f }, { params::saturation_type, 0.01f } } },
};
} // namespace

TEST(SilenceSkip, APhraseAfterASkippedSilenceSoundsAsIfNothingWasSkipped)
{
    for (const auto& c : skipCases)
    {
        SCOPED_TRACE(c.name);
        SilenceRun skipping(c.settings, true), running(c.settings, false);
        skipping.phraseThenSilence(silentBlocks);
        running.phraseThenSilence(silentBlocks);
        EXPECT_GT(skipping.skippedPieces, 0) << "the silence was never skipped";
        EXPECT_EQ(running.skippedPieces, 0);

        // The same phrase again, and its tail: within -120 dB of the run that skipped nothing.
        float largest = 0.0f, loudest = 0.0f;
        for (int b = 0; b < 200; ++b)
        {
            largest = std::max(largest, largestDifference(skipping.render(b == 0, b == 47), running.render(b == 0, b == 47)));
            loudest = std::max(loudest, running.buffer.getMagnitude(0, block));
        }
        EXPECT_LT(largest, 1.0e-6f);
        EXPECT_GT(loudest, 0.01f);
    }
}

TEST(SilenceSkip, AnEffectSettingChangedDuringTheSkipRunsTheEffectsAgain)
{
    SilenceRun run({ { params::echo_mix, 0.5f } }, true);
    run.phraseThenSilence(silentBlocks);
    ASSERT_GT(run.processor.getLastRenderStats().piecesSkipped, 0);

    run.processor.getParameters()[params::saturation_amount]->setValue(0.5f);
    run.render();
    EXPECT_EQ(run.processor.getLastRenderStats().piecesSkipped, 0);
}

TEST(SilenceSkip, EnteringAndLeavingTheSkipAllocatesNothing)
{
    SilenceRun run({ { params::echo_mix, 0.5f }, { params::reverb_mix, 0.4f }, { params::chorus_mix, 0.5f } }, true);
    run.render(true);
    const ScopedAllocationCounter allocations;
    run.phraseThenSilence(silentBlocks);
    run.phraseThenSilence(10);
    EXPECT_EQ(allocations.count(), 0);
    EXPECT_GT(run.skippedPieces, 0);
}
