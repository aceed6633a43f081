#include "FactoryPresetList.h"

#include "AudioMeasures.h"
#include "OfflineRender.h"

#include "engine/PluginProcessor.h"
#include "parameters/ParameterTable.h"
#include "persistence/PatchDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

// Every factory preset is judged as an instrument, by what it stores and by how it sounds: it
// saves itself unchanged, says what it is and what its controls do, gives the mod wheel and
// every aux controller a job, and plays the audition phrase (a chord and a melody at
// velocities 60 and 110) at a level with the others, without clipping, DC or a tail that
// does not die away, and stays finite whatever the controllers do.

TEST(FactorySet, ThirtyPresetsInFactoryAndFortyInOneSubfolder)
{
    std::map<juce::String, int> perFolder;
    std::set<juce::String> names;
    for (const auto& preset : factoryPresets())
    {
        ++perFolder[juce::String(preset.path).upToLastOccurrenceOf("/", false, false)];
        EXPECT_TRUE(names.insert(juce::String(preset.name).toLowerCase()).second) << "two presets are called " << preset.name;
    }
    ASSERT_EQ(perFolder.size(), 2u);
    EXPECT_EQ(perFolder["factory"], 30);
    EXPECT_EQ(perFolder.rbegin()->first.startsWith("factory/"), true);
    EXPECT_EQ(perFolder.rbegin()->second, 40);
}

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;

class Factory : public ::testing::TestWithParam<FactoryPreset>
{
protected:
    // A new instance for every render, so no tail of an earlier one rings into it.
    std::unique_ptr<OndrelAudioProcessor> instance()
    {
        auto processor = std::make_unique<OndrelAudioProcessor>();
        EXPECT_EQ(processor->loadPatch(GetParam().data(), GetParam().size()), "");
        return processor;
    }

    // Renders events with the controllers at these values (aux 1..4, then the mod wheel);
    // a negative value leaves the preset's own.
    juce::AudioBuffer<float> render(juce::MidiMessageSequence events, double tailSeconds, std::array<float, 5> controllers = { -1, -1, -1, -1, 0 })
    {
        RenderSettings settings;
        settings.sampleRate = sampleRate;
        settings.blockSize = blockSize;
        settings.tailSeconds = tailSeconds;
        settings.bpm = bpm;
        for (int k = 0; k < 4; ++k)
            if (controllers[static_cast<size_t>(k)] >= 0.0f)
                settings.parameters.push_back({ params::aux(k), controllers[static_cast<size_t>(k)] });
        events.addEvent(juce::MidiMessage::controllerEvent(1, 1, juce::roundToInt(controllers[4] * 127.0f)).withTimeStamp(0.0));
        events.sort();
        events.updateMatchedPairs();
        auto processor = instance();
        return renderPerformance(*processor, events, settings).audio;
    }

    // Two bars: the chord, then the melody, at velocity 100.
    static juce::MidiMessageSequence shortPhrase()
    {
        juce::MidiMessageSequence events;
        const auto all = auditionPhrase(bpm);
        for (const auto* event : all)
            if (event->message.getTimeStamp() < 4.0 * 60.0 / bpm)
                events.addEvent(event->message);
        events.updateMatchedPairs();
        return events;
    }
};

std::string nameOf(const ::testing::TestParamInfo<FactoryPreset>& info)
{
    return testNameOf(info.param);
}
} // namespace

TEST_P(Factory, SavesItselfByteForByte)
{
    const auto saved = patch::toStateBlock(instance()->savePatch());
    EXPECT_EQ(saved.toString().toStdString(), GetParam().document);
}

TEST_P(Factory, SaysWhatItIsAndGivesEveryControllerAJob)
{
    const auto read = patch::readPatch(GetParam().data(), GetParam().size());
    ASSERT_NE(read.patch, nullptr);
    const auto& comments = read.patch->comments;
    EXPECT_GE(comments.length(), 40) << comments;
    for (const char* control : { "mod wheel", "aux 1", "aux 2", "aux 3", "aux 4" })
        EXPECT_TRUE(comments.containsIgnoreCase(control)) << "the comment says what " << control << " does: " << comments;

    // Each controller drives a parameter or the amount of a matrix entry.
    std::set<int> assigned;
    ASSERT_NE(read.patch->auxModulations, nullptr);
    for (const auto* child : read.patch->auxModulations->getChildIterator())
    {
        if (child->hasTagName("auxMod") && std::abs(child->getDoubleAttribute("amount")) > 0.0)
            assigned.insert(child->getIntAttribute("auxSource"));
        if (child->hasTagName("modulationSlotAuxModulation"))
            for (int k = 0; k < params::numAuxControllers; ++k)
                if (child->getIntAttribute("isModulating_" + juce::String(k)) != 0)
                    assigned.insert(k);
    }
    EXPECT_EQ(assigned, (std::set<int> { 0, 1, 2, 3, 4 }));
}

TEST_P(Factory, PlaysTheAuditionPhraseAtALevelWithTheOthers)
{
    const double tailSeconds = 8.0;
    const auto audio = render(auditionPhrase(bpm), tailSeconds);
    ASSERT_TRUE(measures::allFinite(audio));
    EXPECT_LT(measures::peakDb(audio), -1.0);
    // The set sits around -18 LUFS (its median); a preset within 4 dB of that is within 8 dB
    // of any other, closer than a player would level them by ear: sparse percussive presets
    // measure a few dB below sustained ones that sound as loud.
    const double loudness = measures::loudness(audio, sampleRate);
    EXPECT_NEAR(loudness, -18.0, 4.0);
    EXPECT_LT(measures::dcDb(audio), -50.0);

    // The tail dies away: the last half second lies far below the loudest one.
    const auto windows = measures::windowRmsDb(audio, static_cast<int>(sampleRate / 2));
    ASSERT_GT(windows.size(), 4u);
    const double loudest = *std::max_element(windows.begin(), windows.end());
    EXPECT_LT(windows.back(), std::max(loudest - 40.0, -80.0)) << "loudest " << loudest << " dBFS";
    EXPECT_LE(windows.back(), windows[windows.size() - 3] + 0.5) << "the tail grows again";
}

TEST_P(Factory, EveryControllerChangesTheSoundAndNoneMakesItBlowUp)
{
    const std::array<float, 5> resting { 0, 0, 0, 0, 0 };
    const auto base = render(shortPhrase(), 1.0, resting);
    ASSERT_TRUE(measures::allFinite(base));
    const char* names[] = { "aux 1", "aux 2", "aux 3", "aux 4", "the mod wheel" };
    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE(names[k]);
        auto moved = resting;
        moved[static_cast<size_t>(k)] = 1.0f;
        auto audio = render(shortPhrase(), 1.0, moved);
        ASSERT_TRUE(measures::allFinite(audio));
        EXPECT_LT(measures::peakDb(audio), 6.0);
        // What changes: the difference against the resting render, relative to that render.
        audio.addFrom(0, 0, base, 0, 0, std::min(audio.getNumSamples(), base.getNumSamples()), -1.0f);
        audio.addFrom(1, 0, base, 1, 0, std::min(audio.getNumSamples(), base.getNumSamples()), -1.0f);
        EXPECT_GT(measures::loudness(audio, sampleRate), measures::loudness(base, sampleRate) - 30.0) << "moving it does next to nothing";
    }
    const auto all = render(shortPhrase(), 1.0, { 1, 1, 1, 1, 1 });
    ASSERT_TRUE(measures::allFinite(all));
    EXPECT_LT(measures::peakDb(all), 6.0);
}

INSTANTIATE_TEST_SUITE_P(Preset, Factory, ::testing::ValuesIn(factoryPresets()), nameOf);
