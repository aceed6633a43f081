/*
 * Tests MPE handling at three levels: MpeZones assigning manager and member roles to channels from
 * configuration messages, RegisteredParameters assembling values from controller sequences, and
 * the whole processor bending, sliding and sustaining notes per channel. The Mpe fixture renders
 * through testsupport::render with timed events or pushes one block at a time with play(), then
 * measures pitch in a window with centsFrom or inspects the voice found by voiceOn. Each test
 * starts from a new fixture, but the cases inside one test share a processor, so the bend test
 * resets every channel and zone between cases. The last test repeats prepared blocks under a
 * ScopedAllocationCounter to require that MPE processing allocates nothing.
 */
#include "engine/FrequencyTable.h"
#include "engine/MpeZones.h"
#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/Rendering.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// The note's key is up and no pedal holds it: its amplitude envelope releases, or has ended.
bool releasedOrOver(const OndrelVoice& voice)
{
    // Envelope 0 is the one read as the amplitude envelope here; the stages release and off both
    // count as let go.
    const auto stage = voice.getEnvelope(0).getStage();
    return stage == AHDSREnvelope::Stage::release || stage == AHDSREnvelope::Stage::off;
}

using Role = MpeZones::Role;

// What each channel is after some configuration messages: M manager, m member, . ordinary.
std::string rolesAfter(std::initializer_list<std::pair<int, int>> messages)
{
    // A fresh MpeZones each call, so the messages apply in order and a later zone can take
    // channels from an earlier one.
    MpeZones zones;
    for (const auto& [manager, members] : messages)
        zones.configure(manager, members);
    std::string roles;
    for (int channel = 1; channel <= 16; ++channel)
    {
        const Role role = zones.roleOf(channel);
        // One character per channel from 1 to 16, so configure(1, 5) reads "Mmmmmm..........":
        // manager on 1, members on 2 to 6.
        roles += role == Role::Manager ? 'M' : role == Role::Member ? 'm' : '.';
    }
    return roles;
}

// The controllers of a registered parameter: select it, send the coarse value and the fine one.
std::vector<juce::MidiMessage> registeredParameter(int channel, int parameter, int coarse, int fine = -1)
{
    // Controllers 101 and 100 select a registered parameter (MSB 0, LSB `parameter`), 6 carries
    // the coarse data entry and 38 the fine one.
    std::vector<juce::MidiMessage> messages { juce::MidiMessage::controllerEvent(channel, 101, 0),
                                              juce::MidiMessage::controllerEvent(channel, 100, parameter),
                                              juce::MidiMessage::controllerEvent(channel, 6, coarse) };
    // With the default fine of -1, no controller 38 is sent and only the coarse value arrives.
    if (fine >= 0)
        messages.push_back(juce::MidiMessage::controllerEvent(channel, 38, fine));
    return messages;
}

std::vector<juce::MidiMessage> configurationMessage(int manager, int members)
{
    // The zone's size goes in as the coarse value, sent on the manager channel, which decides
    // whether the lower or the upper zone is configured.
    return registeredParameter(manager, RegisteredParameters::mpeConfiguration, members);
}

double cents(double measured, double expected)
{
    // A ratio of 2 gives 1200 cents and a ratio of 2^(1/1200) gives 1 cent; the sign says sharp or
    // flat.
    return 1200.0 * std::log2(measured / expected);
}

// Plays through the whole processor at 48 kHz: sines, no filter.
class Mpe : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;
    // Static so the static helpers at and slice can use the same rate.
    static inline const testsupport::Rendering how { rate, block };

    using Timed = testsupport::TimedMidi;

    Mpe()
    {
        // Oscillators 1 and 2 at zero volume leave only oscillator 0's sine sounding, so each note
        // is a single tone.
        testsupport::prepare(processor, how);
        processor.setClassicShape(0, ClassicOscillator::Sine);
        processor.setFilterType(0);
        processor.setParameter(params::osc_volume(1), 0.0f);
        processor.setParameter(params::osc_volume(2), 0.0f);
    }

    std::vector<float> perform(const std::vector<Timed>& events, double seconds)
    {
        // Only the left channel is kept; the pitch checks need one channel.
        return testsupport::render(processor, how, events, seconds).left;
    }

    void play(const std::vector<juce::MidiMessage>& messages)
    {
        // Every message goes at sample 0 of one block into the fixture's buffer, so state can be
        // inspected right after the call.
        juce::MidiBuffer midi;
        for (const auto& message : messages)
            midi.addEvent(message, 0);
        processor.processBlock(buffer, midi);
    }

    static std::vector<Timed> at(double seconds, const std::vector<juce::MidiMessage>& messages)
    {
        // Gives every message the same time so a setup list keeps its order within one instant.
        std::vector<Timed> timed;
        for (const auto& message : messages)
            timed.push_back({ seconds, message });
        return timed;
    }

    static std::vector<float> slice(const std::vector<float>& x, double from, double to) { return testsupport::slice(x, from, to, rate); }

    // The pitch of the tone near `hz` in the stretch, in cents from `hz`.
    static double centsFrom(const std::vector<float>& x, double from, double to, double hz)
    {
        // The search band is ±3 % around hz, about ±51 cents, so another note's tone outside that
        // band is not picked up.
        return cents(testsupport::toneFrequencyHz(slice(x, from, to), rate, hz * 0.97, hz * 1.03), hz);
    }

    double patchBendRange()
    {
        // The choice index counts from 0, so adding 1 gives semitones: index 1 means a range of 2.
        return choiceIndex(processor.getParameterHandler().getEffectiveValue(params::pitch_bend_range)) + 1;
    }

    OndrelVoice* voiceOn(int note)
    {
        // Returns the first voice whose current note matches, or nullptr when none plays it.
        for (int i = 0; i < OndrelAudioProcessor::numVoices; ++i)
            if (processor.getVoice(i).getCurrentNote() == note)
                return &processor.getVoice(i);
        return nullptr;
    }

    OndrelAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, block };
};
} // namespace

TEST(MpeZones, ConfigurationMessagesShareTheChannelsBetweenTwoZones)
{
    const std::pair<std::string, std::string> cases[] = {
        { rolesAfter({}), "................" },
        { rolesAfter({ { 1, 15 } }), "Mmmmmmmmmmmmmmmm" },
        { rolesAfter({ { 1, 5 } }), "Mmmmmm.........." },
        { rolesAfter({ { 16, 15 } }), "mmmmmmmmmmmmmmmM" },
        { rolesAfter({ { 1, 7 }, { 16, 7 } }), "MmmmmmmmmmmmmmmM" },
        // The newer zone wins the channels both want; the older keeps what is left.
        { rolesAfter({ { 1, 10 }, { 16, 7 } }), "MmmmmmmmmmmmmmmM" },
        { rolesAfter({ { 1, 10 }, { 16, 3 } }), "Mmmmmmmmmmm.mmmM" },
        { rolesAfter({ { 16, 3 }, { 1, 15 } }), "Mmmmmmmmmmmmmmmm" },
        { rolesAfter({ { 1, 15 }, { 1, 0 } }), "................" },
        { rolesAfter({ { 1, 99 } }), "Mmmmmmmmmmmmmmmm" },
        // Only channels 1 and 16 manage zones.
        { rolesAfter({ { 5, 4 } }), "................" },
    };
    // Each string lists channels 1 to 16 left to right, as built by rolesAfter.
    for (const auto& [roles, expected] : cases)
        EXPECT_EQ(roles, expected);

    MpeZones zones;
    zones.configure(1, 10);
    zones.configure(16, 7);
    // The upper zone takes channels 9 to 15, so the lower zone's request for 10 members shrinks to
    // channels 2 to 8, which is 7 members.
    EXPECT_EQ(zones.memberCount(1), 7);
    EXPECT_EQ(zones.managerOf(8), 1);
    EXPECT_EQ(zones.managerOf(9), 16);
    // A manager channel maps to itself.
    EXPECT_EQ(zones.managerOf(16), 16);
}

TEST(MpeZones, RegisteredParametersNeedTheirSelectionAndIgnoreNonRegisteredOnes)
{
    struct Step
    {
        int controller, value;
        int parameter, coarse, fine; // what the step completes; parameter -1 for nothing
    };
    // The parser keeps its selection between steps, so each step's outcome depends on the steps
    // before it; the order cannot be shuffled.
    const Step steps[] = {
        { 6, 12, -1, 0, 0 },           // data before any selection
        { 101, 0, -1, 0, 0 }, { 100, 0, -1, 0, 0 },
        { 6, 12, 0, 12, 0 },           // bend sensitivity 12 semitones
        { 38, 50, 0, 12, 50 },         // and 50 cents
        { 100, 6, -1, 0, 0 }, { 6, 8, 6, 8, 0 }, // configuration: 8 members
        { 99, 3, -1, 0, 0 }, { 6, 9, -1, 0, 0 }, // a non-registered selection takes the data
        { 101, 127, -1, 0, 0 }, { 100, 127, -1, 0, 0 }, { 6, 1, -1, 0, 0 }, // the null selection
    };
    RegisteredParameters parameters;
    for (const auto& step : steps)
    {
        // Every step goes to channel 3, so the selection built by earlier steps applies.
        const auto change = parameters.controller(3, step.controller, step.value);
        EXPECT_EQ(change.parameter, step.parameter) << step.controller << "=" << step.value;
        // Coarse and fine are compared only when a parameter was completed; otherwise their values
        // are not meaningful.
        if (change.parameter >= 0)
        {
            EXPECT_EQ(change.coarse, step.coarse);
            EXPECT_EQ(change.fine, step.fine);
        }
    }
}

TEST_F(Mpe, EachNoteBendsByItsOwnChannelAndTheZoneByItsManager)
{
    // Read from the patch instead of fixed, so the cases that expect the ordinary wheel hold
    // whatever the default range is.
    const double range = patchBendRange();
    struct Case
    {
        const char* what;
        std::vector<juce::MidiMessage> setup; // before the note
        int channel;
        int wheel; // sent on `bentChannel` after the note
        int bentChannel;
        double semitones;
    };
    const Case cases[] = {
        { "a member's own bend, 48 semitones", configurationMessage(1, 15), 2, 16383, 2, 48.0 },
        { "a member's bend down", configurationMessage(1, 15), 5, 0, 5, -48.0 },
        { "a member's range sent on another member", [] {
              auto m = configurationMessage(1, 15);
              // The sensitivity of 12 with fine 50 is sent on member 7 while the note plays on
              // member 2, so the expected 12.5 semitones shows that it applies to the whole zone.
              for (const auto& r : registeredParameter(7, RegisteredParameters::pitchBendSensitivity, 12, 50))
                  m.push_back(r);
              return m;
          }(), 2, 16383, 2, 12.5 },
        { "the manager's bend moves a member's note", configurationMessage(1, 15), 2, 16383, 1, range },
        { "the manager's range", [] {
              auto m = configurationMessage(1, 15);
              // Sent on the manager, 7 semitones becomes the manager's range, so its wheel at 0
              // moves a member's note down 7 semitones.
              for (const auto& r : registeredParameter(1, RegisteredParameters::pitchBendSensitivity, 7))
                  m.push_back(r);
              return m;
          }(), 3, 0, 1, -7.0 },
        { "another member's bend leaves the note", configurationMessage(1, 15), 2, 16383, 3, 0.0 },
        { "an upper zone's member", configurationMessage(16, 4), 14, 16383, 14, 48.0 },
        { "a channel outside the zone plays as ordinary MIDI", configurationMessage(1, 4), 9, 16383, 9, range },
        { "without a zone the wheel has the patch's range", {}, 2, 16383, 2, range },
        { "switched off again", [] {
              auto m = configurationMessage(1, 15);
              // Configuring 0 members removes the zone again, so channel 2 falls back to the
              // patch's range.
              for (const auto& r : configurationMessage(1, 0))
                  m.push_back(r);
              return m;
          }(), 2, 0, 2, -range },
    };
    for (const auto& c : cases)
    {
        // MPE is switched off before each case, so zone behaviour in a case can only come from
        // that case's own setup messages.
        processor.getSynthesizer().setMpeEnabled(false);
        auto events = at(0.0, c.setup);
        // The setup at 0 s precedes the note at 0.01 s, which precedes the bend at 0.05 s.
        for (const auto& e : at(0.01, { juce::MidiMessage::noteOn(c.channel, 57, static_cast<juce::uint8>(100)) }))
            events.push_back(e);
        events.push_back({ 0.05, juce::MidiMessage::pitchWheel(c.bentChannel, c.wheel) });
        const auto out = perform(events, 0.5);
        // The expected frequency scales the table pitch of note 57 by 2^(semitones / 12); for
        // example, 12 semitones doubles it.
        const double expected = freqtab()[57] * std::pow(2.0, c.semitones / 12.0);
        // The window starts at 0.15 s, well after the bend at 0.05 s, and the pitch must match
        // within 1 cent.
        EXPECT_NEAR(centsFrom(out, 0.15, 0.5, expected), 0.0, 1.0) << c.what;

        // Every channel back to its centre and every zone off for the next case.
        std::vector<juce::MidiMessage> reset { juce::MidiMessage::allNotesOff(c.channel) };
        // Centring every wheel and sending 0 members on both manager channels brings the processor
        // back to its state before the case.
        for (int channel = 1; channel <= 16; ++channel)
            reset.push_back(juce::MidiMessage::pitchWheel(channel, 8192));
        for (int manager : { 1, 16 })
            for (const auto& m : configurationMessage(manager, 0))
                reset.push_back(m);
        play(reset);
        // A second of rendering with no events lets the released note fade before the next case
        // measures.
        perform({}, 1.0);
    }
}

TEST_F(Mpe, TwoNotesSoundAtTheirOwnBendsWhileTheManagersBendMovesBoth)
{
    const double range = patchBendRange();
    // A lower zone with all 15 members, so both notes play on member channels with the 48-semitone
    // range.
    auto events = at(0.0, configurationMessage(1, 15));
    const std::vector<Timed> performance {
        // Bent before its note-on: the note starts there.
        { 0.01, juce::MidiMessage::pitchWheel(2, 8192 + 1000) },
        { 0.02, juce::MidiMessage::noteOn(2, 57, static_cast<juce::uint8>(100)) },
        { 0.02, juce::MidiMessage::noteOn(3, 64, static_cast<juce::uint8>(100)) },
        { 0.05, juce::MidiMessage::pitchWheel(3, 8192 - 2000) },
        { 0.70, juce::MidiMessage::pitchWheel(1, 8192 + 4096) },
    };
    events.insert(events.end(), performance.begin(), performance.end());
    const auto out = perform(events, 1.4);

    // The wheel has 8191 steps above centre and 8192 below, so +1000 is 48 * 1000 / 8191 ≈ 5.86
    // semitones and -2000 is 48 * 2000 / 8192 ≈ -11.72.
    const double low = freqtab()[57] * std::pow(2.0, 48.0 * 1000.0 / 8191.0 / 12.0);
    const double high = freqtab()[64] * std::pow(2.0, -48.0 * 2000.0 / 8192.0 / 12.0);
    EXPECT_NEAR(centsFrom(out, 0.15, 0.65, low), 0.0, 1.0);
    EXPECT_NEAR(centsFrom(out, 0.15, 0.65, high), 0.0, 1.0);

    // The manager's wheel at +4096 uses the patch's range and multiplies with each note's own
    // bend, so both notes move by the same factor.
    const double both = std::pow(2.0, range * 4096.0 / 8191.0 / 12.0);
    // This window starts after the manager's bend at 0.70 s; the first window ends before it.
    EXPECT_NEAR(centsFrom(out, 0.85, 1.4, low * both), 0.0, 1.0);
    EXPECT_NEAR(centsFrom(out, 0.85, 1.4, high * both), 0.0, 1.0);
}

TEST_F(Mpe, AMemberChannelStartsItsNextNoteAfreshAndTheManagersPedalHoldsTheZone)
{
    // MPE is switched on directly with no configuration message, and channel 2 still behaves as a
    // member here.
    processor.getSynthesizer().setMpeEnabled(true);
    // Bend, slide (controller 74) and pressure arrive before the note-on, so the note must start
    // with them already applied.
    play({ juce::MidiMessage::pitchWheel(2, 16383), juce::MidiMessage::controllerEvent(2, 74, 127),
           juce::MidiMessage::channelPressureChange(2, 100), juce::MidiMessage::noteOn(2, 60, static_cast<juce::uint8>(100)) });
    OndrelVoice* first = voiceOn(60);
    ASSERT_NE(first, nullptr);
    // 48 semitones up is 2^(48 / 12) = 16 times the frequency.
    EXPECT_NEAR(first->getBendFactor(), 16.0, 1e-12) << "bent 48 semitones before its note-on";
    EXPECT_FLOAT_EQ(first->getNoteSources().target(modulation::Slide), 1.0f);
    // A pressure of 100 is read as 100 / 127.
    EXPECT_FLOAT_EQ(first->getNoteSources().target(modulation::Pressure), 100.0f / 127.0f);

    play({ juce::MidiMessage::noteOff(2, 60) });
    EXPECT_NEAR(first->getBendFactor(), 16.0, 1e-12) << "a releasing note keeps its bend";
    // Same channel, new note: its bend goes back to 1, slide to the centre 64 / 127 and pressure
    // to 0, because only the first note carried those messages.
    play({ juce::MidiMessage::noteOn(2, 62, static_cast<juce::uint8>(100)) });
    OndrelVoice* second = voiceOn(62);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getBendFactor(), 1.0);
    EXPECT_FLOAT_EQ(second->getNoteSources().target(modulation::Slide), 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(second->getNoteSources().target(modulation::Pressure), 0.0f);

    // The manager's pedal holds a member's note past its note-off, and lets it go.
    play({ juce::MidiMessage::controllerEvent(1, 64, 127), juce::MidiMessage::noteOff(2, 62) });
    EXPECT_FALSE(releasedOrOver(*second));
    play({ juce::MidiMessage::controllerEvent(1, 64, 0) });
    EXPECT_TRUE(releasedOrOver(*second));
}

TEST_F(Mpe, SwitchingOnAndPlayingAllocateNothing)
{
    // Six blocks alternate the manager channel between 1 and 16; when b % 3 == 0 they send 0
    // members, otherwise 7 + b, so b = 1 configures 8 members under channel 16.
    std::vector<juce::MidiBuffer> blocks(6);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        auto& midi = blocks[b];
        int at = 0;
        // Increasing sample positions keep the controller sequences in order within the block.
        for (const auto& m : configurationMessage(b % 2 == 0 ? 1 : 16, b % 3 == 0 ? 0 : 7 + static_cast<int>(b)))
            midi.addEvent(m, at++);
        for (const auto& m : registeredParameter(3, RegisteredParameters::pitchBendSensitivity, 24, 10))
            midi.addEvent(m, at++);
        for (int channel = 1; channel <= 16; ++channel)
        {
            // Each channel gets a note-on, bend, pressure, slide, pedal and note-off at staggered
            // offsets, all before sample 217 of the 256-sample block.
            midi.addEvent(juce::MidiMessage::noteOn(channel, 40 + channel, static_cast<juce::uint8>(90)), 10 + channel);
            midi.addEvent(juce::MidiMessage::pitchWheel(channel, 1000 * channel), 40 + channel);
            midi.addEvent(juce::MidiMessage::channelPressureChange(channel, 7 * channel), 60 + channel);
            midi.addEvent(juce::MidiMessage::controllerEvent(channel, 74, 127 - 7 * channel), 80 + channel);
            midi.addEvent(juce::MidiMessage::controllerEvent(channel, 64, b % 2 == 0 ? 127 : 0), 100 + channel);
            midi.addEvent(juce::MidiMessage::noteOff(channel, 40 + channel), 200 + channel);
        }
    }
    // An empty block before counting, so allocations made by the first processBlock call are not
    // counted.
    play({});

    // The counter covers all 24 blocks below: 4 passes over 6 blocks.
    const ScopedAllocationCounter allocations;
    for (int pass = 0; pass < 4; ++pass)
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            // MPE is switched on and off between blocks, so each block is processed both with and
            // without it across the passes.
            processor.getSynthesizer().setMpeEnabled((pass + static_cast<int>(b)) % 2 == 0);
            processor.processBlock(buffer, blocks[b]);
        }
    EXPECT_EQ(allocations.count(), 0);
}
