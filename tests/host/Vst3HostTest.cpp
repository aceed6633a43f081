// The VST3 build, loaded and played through JUCE's own VST3 host classes, the way a host
// sends MIDI to it: controllers arrive only through the wrapper's proxy parameters.
#if defined(ONDREL_VST3_BUNDLE)

#include "parameters/ParameterTable.h"
#include "support/PrivateDisplay.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

class HostedVst3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::displayForThisProgram();
        plugin = load();
        ASSERT_NE(plugin, nullptr) << "no plug-in loads from " << ONDREL_VST3_BUNDLE;
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // Renders whole blocks for the given time; messages go into the first block.
    std::vector<float> play(double seconds, std::initializer_list<juce::MidiMessage> messages = {})
    {
        std::vector<float> left;
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (const auto& message : messages)
            midi.addEvent(message, 0);
        for (int done = 0; done < seconds * rate; done += blockSize)
        {
            buffer.clear();
            plugin->processBlock(buffer, midi);
            midi.clear();
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        }
        return left;
    }

    static double pitchOfTheEnd(const std::vector<float>& left)
    {
        return testsupport::peakFrequencyHz({ left.end() - 16384, left.end() }, rate);
    }

    juce::AudioProcessorParameter* parameterNamed(const juce::String& name)
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName(64) == name)
                return parameter;
        return nullptr;
    }

    static std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, ONDREL_VST3_BUNDLE);
        if (types.isEmpty())
            return nullptr;
        juce::String error;
        auto instance = format.createInstanceFromDescription(*types[0], rate, blockSize, error);
        if (instance != nullptr)
            instance->prepareToPlay(rate, blockSize);
        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F(HostedVst3, PitchBendBendsTheNote)
{
    EXPECT_NEAR(pitchOfTheEnd(play(1.0, { juce::MidiMessage::noteOn(1, 69, 0.8f) })), 440.0, 1.0);
    // Full bend up over the default range of one semitone.
    EXPECT_NEAR(pitchOfTheEnd(play(0.5, { juce::MidiMessage::pitchWheel(1, 16383) })), 440.0 * std::pow(2.0, 1.0 / 12.0), 1.0);
    EXPECT_NEAR(pitchOfTheEnd(play(0.5, { juce::MidiMessage::pitchWheel(1, 8192) })), 440.0, 1.0);
}

TEST_F(HostedVst3, ModWheelReachesItsParameter)
{
    auto* modWheel = parameterNamed("aux 5");
    ASSERT_NE(modWheel, nullptr);
    play(0.1, { juce::MidiMessage::controllerEvent(1, 1, 64) });

    // A controller-driven change is ours, not the host's automation, so the host's copy of
    // the value is refreshed only when it asks the plug-in for its state.
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_NEAR(modWheel->getValue(), 64.0f / 127.0f, 1e-3f);

    // The wrapper's controller proxies (16 channels of 130 controllers) come after our 423
    // parameters, not among them.
    const auto& parameters = plugin->getParameters();
    EXPECT_EQ(parameters[kNumParameters - 1]->getName(64), "bogus 19");
    int proxies = 0;
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getName(64).startsWith("MIDI CC"))
        {
            EXPECT_GE(i, kNumParameters);
            ++proxies;
        }
    EXPECT_EQ(proxies, 16 * 130);
}

TEST_F(HostedVst3, AFreshInstanceRestoresTheSavedStateWithTheSameValues)
{
    // Set the way a host's automation sets them; the next block hands them to the processor.
    const std::pair<int, float> changes[] = { { params::filter_cutoff, 0.3f }, { params::filter_resonance, 0.65f },
                                              { params::env_decay(1), 0.2f },   { params::reverb_mix, 0.45f },
                                              { params::unison_voices, 0.02f }, { params::osc_volume(2), 0.9f } };
    for (const auto& [index, value] : changes)
        plugin->getParameters()[index]->setValueNotifyingHost(value);
    play(0.05);
    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);

    auto restored = load();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    for (const auto& [index, value] : changes)
        EXPECT_NEAR(restored->getParameters()[index]->getValue(), value, 1e-6f) << index;
    for (int index = 0; index < kNumParameters; ++index)
        EXPECT_EQ(restored->getParameters()[index]->getValue(), plugin->getParameters()[index]->getValue()) << index;

    juce::MemoryBlock again;
    restored->getStateInformation(again);
    EXPECT_EQ(again, saved) << "the restored instance saves the same state";
    restored->releaseResources();
}

#endif
