// The built plug-ins restored through JUCE's own VST3 and LV2 hosting classes: after a state
// restore the host's copy of every parameter shows the restored value. A VST3 host reads every
// value back by itself; an LV2 host's copy changes only when the plug-in reports it.
#if defined(ONDREL_VST3_BUNDLE) && defined(ONDREL_LV2_BUNDLE)

#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

enum class Format
{
    Vst3,
    Lv2,
};

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(Format format)
{
    testsupport::displayForThisProgram();
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginFormat> host;
    if (format == Format::Vst3)
    {
        host = std::make_unique<juce::VST3PluginFormat>();
        host->findAllTypesForFile(types, ONDREL_VST3_BUNDLE);
    }
    else
    {
        host = std::make_unique<juce::LV2PluginFormat>();
        host->searchPathsForPlugins(juce::FileSearchPath(juce::File(ONDREL_LV2_BUNDLE).getParentDirectory().getFullPathName()), false, false);
        host->findAllTypesForFile(types, ONDREL_LV2_URI);
    }
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = host->createInstanceFromDescription(*types[0], rate, blockSize, error);
    if (instance != nullptr)
        instance->prepareToPlay(rate, blockSize);
    return instance;
}

void play(juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        plugin.processBlock(buffer, midi);
    }
}

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(64) == name)
            return parameter;
    return nullptr;
}
} // namespace

TEST(HostedState, ARestoredStateShowsItsValuesToTheHost)
{
    const std::pair<const char*, float> saved[] = {
        { "cutoff", 0.3f }, { "resonance", 0.65f }, { "env 1 decay", 0.2f }, { "reverb mix", 0.45f }, { "osc 2 volume", 0.9f },
    };
    // Set on the restored instance before the restore; the saved state has it at 0.
    const std::pair<const char*, float> replaced { "glide", 0.7f };

    for (const auto format : { Format::Vst3, Format::Lv2 })
    {
        SCOPED_TRACE(format == Format::Vst3 ? "VST3" : "LV2");
        auto source = loadPlugin(format);
        auto restored = loadPlugin(format);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(restored, nullptr);

        for (const auto& [name, value] : saved)
        {
            auto* parameter = parameterNamed(*source, name);
            ASSERT_NE(parameter, nullptr) << name;
            parameter->setValueNotifyingHost(value);
        }
        play(*source, 2); // the host hands its changes to the plug-in with a block
        juce::MemoryBlock state;
        source->getStateInformation(state);

        auto* glide = parameterNamed(*restored, replaced.first);
        ASSERT_NE(glide, nullptr);
        glide->setValueNotifyingHost(replaced.second);
        play(*restored, 2);

        restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        // The plug-in reports from its message thread, which is its own while no editor is
        // open, and what it reports reaches an LV2 host with the next block. A plug-in that
        // never reports leaves the host's copy as it was, which the checks below catch.
        const auto restoredValue = [&] { return parameterNamed(*restored, saved[0].first)->getValue(); };
        for (int tries = 0; tries < 400 && std::abs(restoredValue() - saved[0].second) > 1e-6f; ++tries)
        {
            play(*restored, 1);
            juce::Thread::sleep(5);
        }
        play(*restored, 1);
        for (const auto& [name, value] : saved)
            EXPECT_NEAR(parameterNamed(*restored, name)->getValue(), value, 1e-6f) << name;
        EXPECT_EQ(glide->getValue(), 0.0f) << "a value the restore put back";

        source->releaseResources();
        restored->releaseResources();
    }
}

#endif
