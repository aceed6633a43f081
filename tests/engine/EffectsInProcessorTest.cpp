// The effect chain inside the processor: driven as a host drives it, through the host's
// parameter objects, its play head and prepareToPlay.

#include "engine/PluginProcessor.h"
#include "parameters/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr int block = 512;

class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit FixedTempoPlayHead(double tempo) : bpm(tempo) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(0.0);
        info.setIsPlaying(true);
        return info;
    }
    double bpm;
};

// A processor as a host sets it up: settings through the host parameter objects, then
// prepareToPlay, then blocks with a chord struck in the first.
class HostedProcessor
{
public:
    HostedProcessor(const std::vector<std::pair<int, float>>& settings, double rate = 48000.0, double bpm = 120.0)
        : playHead(bpm)
    {
        for (const auto& [index, value] : settings)
            automate(index, value);
        processor.setPlayHead(&playHead);
        processor.setRateAndBufferSizeDetails(rate, block);
        processor.prepareToPlay(rate, block);
    }
    ~HostedProcessor() { processor.setPlayHead(nullptr); }

    // What a host's automation lane does before a block.
    void automate(int index, float value) { processor.getParameters()[index]->setValue(value); }

    juce::AudioBuffer<float> renderBlock(juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer(2, block);
        if (blocksRendered++ == 0)
            for (int note : { 48, 55, 64 })
                midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
        processor.processBlock(buffer, midi);
        return buffer;
    }

    OndrelAudioProcessor processor;

private:
    FixedTempoPlayHead playHead;
    int blocksRendered = 0;
};

bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(channel, i) != b.getSample(channel, i))
                return false;
    return true;
}
} // namespace

// An automated effect parameter changes the sound in the very block the host sets it, for
// every effect, and for a parameter moved by an aux controller that the host automates.
TEST(EffectsInProcessor, HostAutomationTakesEffectWithinOneBlock)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> setup;
        int automated;
        float value;
    };
    using namespace params;
    const Case cases[] = {
        { "echo mix", { { echo_time, 0.02f } }, echo_mix, 1.0f },
        { "saturation type", { { saturation_amount, 0.5f } }, saturation_type, 0.03f },
        { "chorus depth", { { chorus_mix, 0.5f } }, chorus_depth, 1.0f },
        { "reverb size", { { reverb_mix, 0.5f } }, reverb_size, 1.0f },
        { "compressor threshold", { { compressor_mix, 1.0f }, { compressor_threshold, 1.0f } }, compressor_threshold, 0.1f },
        { "aux 1 on echo mix", { { echo_time, 0.02f } }, aux(0), 1.0f },
    };
    constexpr int changeAt = 12;
    for (const auto& c : cases)
    {
        HostedProcessor automated(c.setup), reference(c.setup);
        if (c.automated == aux(0))
            for (auto* p : { &automated, &reference })
                p->processor.addAuxModulation(0, echo_mix);

        for (int b = 0; b < changeAt; ++b)
            ASSERT_TRUE(sameSamples(automated.renderBlock(), reference.renderBlock())) << c.name << ": renders differ before the change";
        automated.automate(c.automated, c.value);
        EXPECT_FALSE(sameSamples(automated.renderBlock(), reference.renderBlock())) << c.name << " did not change the block it was set for";
    }
}

// The mod wheel arrives inside a block, with the MIDI. What it drives in the effects must
// follow it there, as a host's automation does, not wait for the next change of the effect.
TEST(EffectsInProcessor, AModWheelMovedByMidiReachesTheEffects)
{
    using namespace params;
    const std::pair<int, int> cases[] = { { echo_mix, echo_time }, { chorus_depth, chorus_mix }, { reverb_size, reverb_mix } };
    for (const auto& [driven, enabling] : cases)
    {
        HostedProcessor wheel({ { enabling, 0.3f }, { echo_time, 0.02f } }), reference({ { enabling, 0.3f }, { echo_time, 0.02f } });
        for (auto* p : { &wheel, &reference })
            p->processor.addAuxModulation(modWheelAuxIndex, driven);
        for (int b = 0; b < 12; ++b)
            ASSERT_TRUE(sameSamples(wheel.renderBlock(), reference.renderBlock())) << driven;
        juce::MidiBuffer moved;
        moved.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 0);
        wheel.renderBlock(moved);
        reference.renderBlock();
        EXPECT_FALSE(sameSamples(wheel.renderBlock(), reference.renderBlock())) << "the wheel did not reach parameter " << driven;
    }
}

// Echo at mix 1 leaves no dry signal, so the first sound is the first repeat: one beat after the
// chord at time 0.5, by the play head's tempo and at the prepared rate.
TEST(EffectsInProcessor, EchoFollowsThePlayHeadTempoAndTheRate)
{
    struct Case
    {
        double rate, bpm;
    };
    for (const auto& c : { Case { 48000.0, 120.0 }, Case { 48000.0, 90.0 }, Case { 96000.0, 120.0 } })
    {
        HostedProcessor hosted({ { params::echo_mix, 1.0f }, { params::echo_time, 0.5f }, { params::echo_stereo, 0.0f }, { params::echo_flutter, 0.0f } },
                               c.rate, c.bpm);
        const int beat = static_cast<int>(c.rate * 60.0 / c.bpm);
        int firstSound = -1;
        for (int b = 0; b * block < 2 * beat && firstSound < 0; ++b)
        {
            const auto buffer = hosted.renderBlock();
            for (int i = 0; i < block && firstSound < 0; ++i)
                if (std::abs(buffer.getSample(0, i)) > 1.0e-4f)
                    firstSound = b * block + i;
        }
        EXPECT_GE(firstSound, beat) << c.rate << " Hz, " << c.bpm << " bpm";
        EXPECT_LT(firstSound, beat + static_cast<int>(0.05 * c.rate)) << c.rate << " Hz, " << c.bpm << " bpm";
    }
}

TEST(EffectsInProcessor, CompressorMeterShowsTheReduction)
{
    HostedProcessor off({}), on({ { params::compressor_mix, 1.0f }, { params::compressor_threshold, 0.05f } });
    for (int b = 0; b < 20; ++b)
    {
        off.renderBlock();
        on.renderBlock();
    }
    EXPECT_EQ(off.processor.getCompressorMeterGain(), 1.0f);
    EXPECT_LT(on.processor.getCompressorMeterGain(), 0.9f);
}

// The default patch has every effect's mix at 0: the chain must then pass the voices through
// untouched, sample for sample, whatever else the effects are set to.
TEST(EffectsInProcessor, DefaultPatchEffectsLeaveTheSoundUntouched)
{
    using namespace params;
    HostedProcessor plain({}), moved({ { echo_feedback, 0.9f }, { reverb_size, 1.0f }, { chorus_depth, 1.0f },
                                        { compressor_threshold, 0.0f }, { saturation_type, 0.03f } });
    for (int b = 0; b < 30; ++b)
        ASSERT_TRUE(sameSamples(plain.renderBlock(), moved.renderBlock())) << "block " << b;
}
