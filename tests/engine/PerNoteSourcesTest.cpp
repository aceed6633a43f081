#include "engine/FrequencyTable.h"
#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "parameters/ModulationNames.h"
#include "parameters/ModulationTypes.h"
#include "support/Rendering.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
// The note's key is up and no pedal holds it: its amplitude envelope releases, or has ended.
bool releasedOrOver(const OndrelVoice& voice)
{
    const auto stage = voice.getEnvelope(0).getStage();
    return stage == AHDSREnvelope::Stage::release || stage == AHDSREnvelope::Stage::off;
}

using namespace modulation;

// A performance through the whole processor at 48 kHz: MIDI at given times, then every voice is
// let ring out so that the next performance starts from silence.
class PerNoteSound : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;
    static inline const testsupport::Rendering how { rate, block, 400 };

    using Timed = testsupport::TimedMidi;

    PerNoteSound() { prepare(processor); }

    static void prepare(OndrelAudioProcessor& p)
    {
        testsupport::prepare(p, how);
        // One saw, nothing else, through the filter.
        p.setParameter(params::osc_volume(1), 0.0f);
        p.setParameter(params::osc_volume(2), 0.0f);
    }

    void set(int index, float value) { processor.setParameter(index, value); }

    static std::vector<float> perform(OndrelAudioProcessor& p, const std::vector<Timed>& events, double seconds)
    {
        return testsupport::render(p, how, events, seconds).left;
    }

    std::vector<float> perform(const std::vector<Timed>& events, double seconds) { return perform(processor, events, seconds); }

    static std::vector<float> slice(const std::vector<float>& x, double fromSeconds, double toSeconds)
    {
        return testsupport::slice(x, fromSeconds, toSeconds, rate);
    }

    static double spectralCentroid(const std::vector<float>& x) { return testsupport::spectralCentroidHz(x, rate); }

    // RMS of the sample-to-sample change: what sounds, without the slow decay a voice's DC
    // removal may carry over from its previous note.
    static double changeRms(const std::vector<float>& x)
    {
        double sum = 0.0;
        for (size_t i = 1; i < x.size(); ++i)
            sum += static_cast<double>(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        return x.size() < 2 ? 0.0 : std::sqrt(sum / static_cast<double>(x.size() - 1));
    }

    static juce::MidiMessage on(int channel, int note, int velocity)
    {
        return juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity));
    }

    OndrelAudioProcessor processor;
};
} // namespace

TEST_F(PerNoteSound, VelocityAndKeyOnTheCutoffBrightenTheNotesTheyRaise)
{
    set(params::filter_cutoff, 0.25f);
    set(params::filter_resonance, 0.0f);
    // How much brighter the source makes a note: its spectral centroid routed over unrouted.
    const auto gain = [&](int source, int note, int velocity) {
        const std::vector<Timed> played { { 0.0, on(1, note, velocity) } };
        const double plain = spectralCentroid(slice(perform(played, 0.5), 0.15, 0.5));
        processor.addModulation(FilterCutoff, source, 0.5f);
        const double routed = spectralCentroid(slice(perform(played, 0.5), 0.15, 0.5));
        processor.removeModulation(FilterCutoff, source);
        return routed / plain;
    };
    struct Case
    {
        int source;
        int strongNote, strongVelocity; // the source near its top
        int weakNote, weakVelocity;     // the source near its bottom
    };
    const Case cases[] = {
        { Velocity, 45, 127, 45, 10 },
        { Key, 96, 100, 9, 100 },
    };
    for (const auto& c : cases)
    {
        const double strong = gain(c.source, c.strongNote, c.strongVelocity);
        const double weak = gain(c.source, c.weakNote, c.weakVelocity);
        const std::string what = ModulationSourceToName(c.source) + ": " + std::to_string(strong) + " and " + std::to_string(weak);
        EXPECT_GT(strong, 1.5) << what;
        EXPECT_GT(strong, 1.25 * weak) << what;
        EXPECT_GT(weak, 0.99) << what;
    }
}

TEST_F(PerNoteSound, PressureAndSlideMoveTheNotesTheirMessagesName)
{
    // Two sines a fifth apart on channels 1 and 2; their sources lower their levels.
    processor.setClassicShape(0, ClassicOscillator::Sine);
    processor.setFilterType(0);
    set(params::osc_volume(0), 1.0f);
    const int low = 57, high = 64;
    const double lowHz = freqtab()[low], highHz = freqtab()[high];
    const std::vector<Timed> notes { { 0.0, on(1, low, 100) }, { 0.0, on(2, high, 100) } };

    struct Case
    {
        const char* what;
        int source;
        juce::MidiMessage message;
        bool lowMoves, highMoves;
    };
    const Case cases[] = {
        { "aftertouch of the high note", Pressure, juce::MidiMessage::aftertouchChange(2, high, 127), false, true },
        { "aftertouch of a key not sounding", Pressure, juce::MidiMessage::aftertouchChange(2, low, 127), false, false },
        { "channel pressure on channel 1", Pressure, juce::MidiMessage::channelPressureChange(1, 127), true, false },
        { "channel pressure on channel 3", Pressure, juce::MidiMessage::channelPressureChange(3, 127), false, false },
        { "controller 74 on channel 2", Slide, juce::MidiMessage::controllerEvent(2, 74, 127), false, true },
        { "controller 74 on channel 1", Slide, juce::MidiMessage::controllerEvent(1, 74, 127), true, false },
    };
    const auto levels = [&](const std::vector<float>& out) {
        const auto held = slice(out, 0.3, 0.6);
        return std::make_pair(testsupport::toneAmplitude(held, rate, lowHz), testsupport::toneAmplitude(held, rate, highHz));
    };
    for (const auto& c : cases)
    {
        processor.addModulation(oscillatorTarget(0, VolumeField), c.source, -0.5f);
        const auto [lowBefore, highBefore] = levels(perform(notes, 0.6));
        auto withMessage = notes;
        withMessage.push_back({ 0.1, c.message });
        const auto [lowAfter, highAfter] = levels(perform(withMessage, 0.6));
        processor.removeModulation(oscillatorTarget(0, VolumeField), c.source);

        ASSERT_GT(lowBefore, 0.01) << c.what;
        ASSERT_GT(highBefore, 0.01) << c.what;
        // Moved: the volume fell by at least a third; unmoved: within a hundredth of a dB.
        const auto check = [&](double before, double after, bool moves, const char* note) {
            if (moves)
                EXPECT_LT(after, 0.67 * before) << c.what << ": the " << note << " note should move";
            else
                EXPECT_NEAR(after / before, 1.0, 1e-3) << c.what << ": the " << note << " note should not move";
        };
        check(lowBefore, lowAfter, c.lowMoves, "low");
        check(highBefore, highAfter, c.highMoves, "high");
    }
}

// Each source at its top, routed against the slot's volume, silences the note: a unison copy
// that did not follow the source would keep sounding.
TEST_F(PerNoteSound, EveryUnisonCopyFollowsThePerNoteSources)
{
    set(params::unison_voices, 0.04f); // five copies
    set(params::env_release(0), 0.5f);
    struct Case
    {
        int source;
        int note;
        std::vector<Timed> events;
        double fromSeconds; // where the source has settled at its top
    };
    const Case cases[] = {
        { Velocity, 60, { { 0.0, on(1, 60, 127) } }, 0.1 },
        { Key, 127, { { 0.0, on(1, 127, 100) } }, 0.1 },
        { Pressure, 60, { { 0.0, on(1, 60, 100) }, { 0.05, juce::MidiMessage::aftertouchChange(1, 60, 127) } }, 0.2 },
        { Slide, 60, { { 0.0, on(1, 60, 100) }, { 0.05, juce::MidiMessage::controllerEvent(1, 74, 127) } }, 0.2 },
        { ReleaseVelocity, 60, { { 0.0, on(1, 60, 100) }, { 0.1, juce::MidiMessage::noteOff(1, 60, static_cast<juce::uint8>(127)) } }, 0.25 },
    };
    for (const bool together : { true, false })
    {
        processor.getSynthesizer().setVoicesRenderTogether(together);
        for (const auto& c : cases)
        {
            const double plain = changeRms(slice(perform(c.events, 0.35), c.fromSeconds, 0.35));
            // The slot's volume is the note's level times the slot's volume parameter.
            const float volume = 0.78740156f * static_cast<float>(processor.getParameterHandler().getEffectiveValue(params::osc_volume(0)));
            processor.addModulation(oscillatorTarget(0, VolumeField), c.source, -volume);
            const double routed = changeRms(slice(perform(c.events, 0.35), c.fromSeconds, 0.35));
            processor.removeModulation(oscillatorTarget(0, VolumeField), c.source);
            ASSERT_GT(plain, 1e-3) << ModulationSourceToName(c.source);
            EXPECT_LT(routed, 1e-4 * plain) << ModulationSourceToName(c.source) << (together ? " together" : " apart");
        }
    }
}

TEST_F(PerNoteSound, RandomIsDrawnAtEachNoteOnAndRepeatsInAFreshInstance)
{
    // Sines, the random value on their pitch: note n sounds at its frequency x 8^(0.25 r).
    const auto routed = [](OndrelAudioProcessor& p) {
        prepare(p);
        p.setClassicShape(0, ClassicOscillator::Sine);
        p.setFilterType(0);
        p.addModulation(oscillatorTarget(0, TuneField), NoteRandom, 0.25f);
    };
    std::vector<Timed> events;
    for (int i = 0; i < 5; ++i)
    {
        events.push_back({ 0.5 * i, on(1, 57, 100) });
        events.push_back({ 0.5 * i + 0.45, juce::MidiMessage::noteOff(1, 57) });
    }

    routed(processor);
    const auto first = perform(processor, events, 2.5);
    std::set<long> distinct;
    for (int i = 0; i < 5; ++i)
    {
        const double hz = testsupport::toneFrequencyHz(slice(first, 0.5 * i + 0.1, 0.5 * i + 0.4), rate, 215.0, 400.0);
        const double random = std::log2(hz / freqtab()[57]) / (3.0 * 0.25);
        EXPECT_GE(random, -0.002) << "note " << i;
        EXPECT_LT(random, 1.002) << "note " << i;
        distinct.insert(std::lround(random * 100.0));
    }
    EXPECT_GE(distinct.size(), 4u) << "five notes, five draws";

    OndrelAudioProcessor fresh;
    routed(fresh);
    EXPECT_EQ(perform(fresh, events, 2.5), first) << "a fresh instance plays the same values";
}

TEST_F(PerNoteSound, MonophonicNotesCarryTheirOwnVelocityThroughLegatoAndReturns)
{
    processor.getSynthesizer().setNoteMode(OndrelSynthesizer::Monophonic);
    juce::AudioBuffer<float> buffer(2, block);
    const auto play = [&](const juce::MidiMessage& message) {
        juce::MidiBuffer midi;
        midi.addEvent(message, 0);
        processor.processBlock(buffer, midi);
    };
    const auto& sources = processor.getVoice(OndrelSynthesizer::monophonicVoice).getNoteSources();
    play(on(1, 60, 40));
    EXPECT_FLOAT_EQ(sources.target(Velocity), 40.0f / 127.0f);
    play(on(2, 64, 120));
    EXPECT_FLOAT_EQ(sources.target(Velocity), 120.0f / 127.0f);
    EXPECT_FLOAT_EQ(sources.target(Key), 64.0f / 127.0f);
    play(juce::MidiMessage::noteOff(2, 64, static_cast<juce::uint8>(90)));
    EXPECT_FLOAT_EQ(sources.target(Velocity), 40.0f / 127.0f) << "back on the held key, with its velocity";
    EXPECT_FLOAT_EQ(sources.target(ReleaseVelocity), 0.0f) << "the held key is not released";
    // The return is on the held key's channel, so its release on that channel ends it.
    play(juce::MidiMessage::noteOff(1, 60, static_cast<juce::uint8>(64)));
    EXPECT_FLOAT_EQ(sources.target(ReleaseVelocity), 64.0f / 127.0f);
    EXPECT_TRUE(releasedOrOver(processor.getVoice(OndrelSynthesizer::monophonicVoice)));
}
