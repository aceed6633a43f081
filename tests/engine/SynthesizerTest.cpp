#include "engine/FrequencyTable.h"
#include "engine/EngineContext.h"
#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

namespace
{
// The processor driven by host blocks of MIDI, with every voice observable.
class Engine : public ::testing::Test
{
protected:
    static constexpr double rate = 44100.0;
    static constexpr int block = 64; // 256 oversampled samples: one voice piece per block

    Engine()
    {
        processor.prepareToPlay(rate, block);
        events.listenTo(processor.getEventAggregator(), ModWheelMovedEvent);
        events.listenTo(processor.getEventAggregator(), ParameterChanged);
    }

    // Velocity sensitivity is a setting of the process, not of the patch: a test that changes
    // it must not leave the instances of later tests in the same process playing at its level.
    ~Engine() override { processor.setVelocity(velocityBefore); }

    void play(std::initializer_list<juce::MidiMessage> messages, int blocks = 1)
    {
        juce::MidiBuffer midi;
        for (const auto& message : messages)
            midi.addEvent(message, 0);
        processor.processBlock(buffer, midi);
        juce::MidiBuffer none;
        for (int i = 1; i < blocks; ++i)
            processor.processBlock(buffer, none);
    }

    static juce::MidiMessage on(int note, float velocity = 0.8f) { return juce::MidiMessage::noteOn(1, note, velocity); }
    static juce::MidiMessage off(int note) { return juce::MidiMessage::noteOff(1, note); }

    void setMode(int mode)
    {
        processor.getSynthesizer().setNoteMode(mode);
        play({});
    }

    OndrelVoice& voice(int index) { return processor.getVoice(index); }
    OndrelVoice& monoVoice() { return voice(OndrelSynthesizer::monophonicVoice); }

    OndrelVoice* voicePlaying(int note)
    {
        for (int i = 0; i < OndrelAudioProcessor::numVoices; ++i)
            if (voice(i).getCurrentNote() == note)
                return &voice(i);
        return nullptr;
    }

    int soundingVoices()
    {
        int count = 0;
        for (int i = 0; i < OndrelAudioProcessor::numVoices; ++i)
            count += voice(i).getCurrentNote() >= 0 ? 1 : 0;
        return count;
    }

    OndrelAudioProcessor processor;
    const float velocityBefore = processor.getVelocity();
    juce::AudioBuffer<float> buffer { 2, block };
    RecordingListener events;
};

using Stage = AHDSREnvelope::Stage;
} // namespace

TEST_F(Engine, MonophonicReturnsToTheLatestHeldNote)
{
    setMode(OndrelSynthesizer::Monophonic);

    play({ on(60), on(64) }, 4);
    EXPECT_EQ(monoVoice().getCurrentNote(), 64);
    play({ off(64) }, 4);
    EXPECT_EQ(monoVoice().getCurrentNote(), 60);
    EXPECT_DOUBLE_EQ(monoVoice().getTargetIncrement(), noteIncrement(60, rate * 4));
    EXPECT_EQ(monoVoice().getEnvelope(0).getStage(), Stage::decay);

    play({ off(60) });
    EXPECT_EQ(monoVoice().getEnvelope(0).getStage(), Stage::release);
    EXPECT_EQ(soundingVoices(), 1); // only the mono voice was ever used
}

TEST_F(Engine, MonophonicKeepsTheLaterNoteWhenTheEarlierIsReleased)
{
    setMode(OndrelSynthesizer::Monophonic);
    play({ on(60) }, 2);
    play({ on(64) }, 2);
    play({ off(60) }, 2);
    EXPECT_EQ(monoVoice().getCurrentNote(), 64);
    EXPECT_NE(monoVoice().getEnvelope(0).getStage(), Stage::release);
}

TEST_F(Engine, MonophonicReturnsToNoteZero)
{
    setMode(OndrelSynthesizer::Monophonic);
    play({ on(0), on(12) }, 2);
    play({ off(12) }, 2);
    EXPECT_EQ(monoVoice().getCurrentNote(), 0);
    EXPECT_NE(monoVoice().getEnvelope(0).getStage(), Stage::release);
}

TEST_F(Engine, MonophonicLegatoKeepsTheEnvelopeAndGlides)
{
    setMode(OndrelSynthesizer::Monophonic);
    processor.setParameter(params::glide, 0.5f);
    play({ on(60) }, 20);
    const auto stageBefore = monoVoice().getEnvelope(0).getStage();
    play({ on(72) });
    EXPECT_EQ(monoVoice().getEnvelope(0).getStage(), stageBefore);
    EXPECT_LT(monoVoice().getCurrentIncrement(), monoVoice().getTargetIncrement());
    EXPECT_GT(monoVoice().getCurrentIncrement(), noteIncrement(60, rate * 4));
}

TEST_F(Engine, RetriggerLeavesOnlyTheLastNoteSustaining)
{
    setMode(OndrelSynthesizer::Retrigger);
    processor.setParameter(params::env_release(0), 0.5f); // a one-second release
    play({ on(60) }, 2);
    play({ on(64) }, 2);
    play({ on(67) }, 2);
    ASSERT_NE(voicePlaying(60), nullptr);
    ASSERT_NE(voicePlaying(64), nullptr);
    ASSERT_NE(voicePlaying(67), nullptr);
    EXPECT_TRUE(voicePlaying(60)->getEnvelope(0).isReleasing());
    EXPECT_TRUE(voicePlaying(64)->getEnvelope(0).isReleasing());
    EXPECT_FALSE(voicePlaying(67)->getEnvelope(0).isReleasing());
}

TEST_F(Engine, PolyphonicChordUsesOneVoicePerNote)
{
    play({ on(60), on(64), on(67) }, 2);
    EXPECT_EQ(soundingVoices(), 3);
    play({ off(64) });
    EXPECT_TRUE(voicePlaying(64)->getEnvelope(0).isReleasing());
    EXPECT_FALSE(voicePlaying(60)->getEnvelope(0).isReleasing());
}

TEST_F(Engine, NoteModeChangeStopsEveryVoiceAtTheNextBlock)
{
    play({ on(60), on(64) }, 2);
    processor.getSynthesizer().setNoteMode(OndrelSynthesizer::Monophonic);
    EXPECT_EQ(soundingVoices(), 2);
    play({});
    EXPECT_EQ(soundingVoices(), 0);
    EXPECT_EQ(processor.getSynthesizer().getNoteMode(), OndrelSynthesizer::Monophonic);
}

TEST_F(Engine, AllNotesOffAndAllSoundOffReleaseWithTail)
{
    for (int controller : { 120, 123 })
    {
        play({ on(60), on(64) }, 2);
        play({ juce::MidiMessage::controllerEvent(1, controller, 0) });
        EXPECT_TRUE(voicePlaying(60)->getEnvelope(0).isReleasing()) << controller;
        EXPECT_TRUE(voicePlaying(64)->getEnvelope(0).isReleasing()) << controller;
        play({}, 400); // let the releases finish
        EXPECT_EQ(soundingVoices(), 0);
    }
}

TEST_F(Engine, ModWheelAnnouncesEveryMoveButSetsTheAuxOnlyOnChange)
{
    auto& handler = processor.getParameterHandler();
    handler.addAuxModulation(params::modWheelAuxIndex, params::glide);

    play({ juce::MidiMessage::controllerEvent(1, 1, 64) });
    processor.deliverMessageThreadChanges();
    EXPECT_DOUBLE_EQ(handler.getValue(params::mod_wheel), 64 / 127.0);
    EXPECT_EQ(events.count(ModWheelMovedEvent, 64), 1);
    EXPECT_EQ(events.count(ParameterChanged, params::glide), 1);

    play({ juce::MidiMessage::controllerEvent(1, 1, 64) });
    processor.deliverMessageThreadChanges();
    EXPECT_EQ(events.count(ModWheelMovedEvent, 64), 2);
    EXPECT_EQ(events.count(ParameterChanged, params::glide), 1);
}

TEST_F(Engine, IgnoredMessagesChangeNothing)
{
    play({ on(60) }, 2);
    auto& playing = *voicePlaying(60);
    const double bend = playing.getBendFactor();
    const auto stage = playing.getEnvelope(0).getStage();
    play({ juce::MidiMessage::channelPressureChange(1, 100), juce::MidiMessage::aftertouchChange(1, 60, 100),
           juce::MidiMessage::programChange(1, 5), juce::MidiMessage::controllerEvent(1, 64, 127) });
    EXPECT_EQ(playing.getBendFactor(), bend);
    EXPECT_EQ(playing.getEnvelope(0).getStage(), stage);
    EXPECT_EQ(soundingVoices(), 1);
}

TEST_F(Engine, PitchWheelAtTopBendsByTheRange)
{
    processor.setParameter(params::pitch_bend_range, 0.01f); // two semitones
    play({ on(60) });
    play({ juce::MidiMessage::pitchWheel(1, 16383) });
    auto& playing = *voicePlaying(60);
    EXPECT_EQ(playing.getBendFactor(), std::pow(2.0, 2.0 / 12.0));
    EXPECT_EQ(playing.getSlave(0).getBendFactor(), playing.getBendFactor());

    play({ juce::MidiMessage::pitchWheel(1, 0) });
    EXPECT_DOUBLE_EQ(playing.getBendFactor(), std::pow(2.0, -2.0 / 12.0));
    play({ juce::MidiMessage::pitchWheel(1, 8192) });
    EXPECT_EQ(playing.getBendFactor(), 1.0);

    // A new note starts with the wheel where it was left.
    play({ juce::MidiMessage::pitchWheel(1, 16383), on(67) });
    EXPECT_EQ(voicePlaying(67)->getBendFactor(), std::pow(2.0, 2.0 / 12.0));
}

TEST_F(Engine, VelocitySetsTheLevelBySensitivity)
{
    struct Case
    {
        float sensitivity;
        float velocity;
        float level;
    };
    const Case cases[] = { { 0.0f, 0.5f, 0.78740156f }, { 1.0f, 0.5f, 0.5f }, { 0.5f, 1.0f, 0.25f + 0.75f * 0.78740156f } };
    int note = 40;
    for (const auto& c : cases)
    {
        processor.setVelocity(c.sensitivity);
        processor.getSynthesizer().noteOn(1, note, c.velocity);
        EXPECT_FLOAT_EQ(voicePlaying(note)->getNoteLevel(), c.level) << c.sensitivity;
        ++note;
    }
}

TEST_F(Engine, UnisonSlavesStartWithTheNoteAndCarryTheDetune)
{
    processor.setParameter(params::unison_voices, 0.02f); // three copies
    processor.setParameter(params::unison_spread, 0.5f);
    play({ on(60) }, 2);
    auto& master = *voicePlaying(60);
    const auto factors = unison::detuneFactors(3, static_cast<float>(0.5f));
    EXPECT_EQ(master.getUnisonCount(), 3);
    EXPECT_DOUBLE_EQ(master.getDetuneFactor(), 1.0);
    EXPECT_DOUBLE_EQ(master.getSlave(0).getDetuneFactor(), factors.slaves[0]);
    EXPECT_DOUBLE_EQ(master.getSlave(1).getDetuneFactor(), factors.slaves[1]);
    EXPECT_EQ(master.getSlave(0).getCurrentNote(), 60);
    EXPECT_DOUBLE_EQ(master.getSlave(1).getSlotIncrement(0), factors.slaves[1] * master.getCurrentIncrement());
    EXPECT_EQ(master.getSlave(0).getVoiceNumber(), master.getVoiceNumber());
    EXPECT_EQ(master.getSlave(3).getVoiceNumber(), master.getVoiceNumber() + 300);
}

TEST_F(Engine, NoteStartsAtFourTimesItsHostPosition)
{
    processor.prepareToPlay(rate, 1000);
    juce::AudioBuffer<float> big(2, 1000);
    juce::MidiBuffer midi;
    midi.addEvent(on(60), 10);
    processor.processBlock(big, midi);

    // 4000 oversampled samples; the note at 40 leaves 3960 to render in pieces of 256.
    auto& playing = *voicePlaying(60);
    EXPECT_EQ(playing.getRenderCount(), 16);
    EXPECT_EQ(playing.getLastRenderStart(), 40 + 15 * 256);
    EXPECT_EQ(playing.getLastRenderLength(), 120);
}

TEST_F(Engine, BlockWithoutMidiRendersVoicesInPiecesOf256)
{
    play({ on(60) });
    auto& playing = *voicePlaying(60);
    const int before = playing.getRenderCount();

    juce::AudioBuffer<float> oversampled(2, 600);
    processor.getSynthesizer().renderNextBlock(oversampled, juce::MidiBuffer(), 0, 600);

    EXPECT_EQ(playing.getRenderCount() - before, 3);
    EXPECT_EQ(playing.getLastRenderStart(), 512);
    EXPECT_EQ(playing.getLastRenderLength(), 88);
}

TEST_F(Engine, GlideRisesSmoothlyAcrossBlocks)
{
    setMode(OndrelSynthesizer::Monophonic);
    processor.setParameter(params::glide, 0.4f);
    play({ on(48) }, 4);
    play({ on(60) });

    std::vector<double> path;
    auto collect = [&] {
        for (int i = 0; i < block * 4; ++i)
            path.push_back(monoVoice().getSlotIncrementAt(0, i));
    };
    collect();
    for (int b = 0; b < 60; ++b)
    {
        play({});
        collect();
    }

    const double target = monoVoice().getTargetIncrement() * monoVoice().getBendFactor();
    double largestStep = 0.0;
    for (size_t i = 1; i < path.size(); ++i)
    {
        ASSERT_GE(path[i], path[i - 1]) << "sample " << i;
        ASSERT_LE(path[i], target * (1 + 1e-12)) << "sample " << i;
        const double step = path[i] - path[i - 1];
        // A one-pole approach only ever takes smaller steps, so a block edge can be no larger.
        if (i > 1)
        {
            ASSERT_LE(step, largestStep * (1 + 1e-9)) << "sample " << i;
        }
        largestStep = std::max(largestStep, step);
    }
    EXPECT_GT(path.front(), noteIncrement(48, rate * 4));
}

TEST_F(Engine, BusyMidiRendersWithoutAllocating)
{
    processor.setParameter(params::unison_voices, 0.04f);
    processor.setParameter(params::glide, 0.3f);
    processor.prepareToPlay(rate, 512);
    juce::AudioBuffer<float> host(2, 512);

    std::vector<juce::MidiBuffer> blocks(64);
    for (int b = 0; b < 64; ++b)
    {
        auto& midi = blocks[static_cast<size_t>(b)];
        midi.ensureSize(1024);
        for (int n = 0; n < 6; ++n)
        {
            midi.addEvent(on(40 + (b * 7 + n * 5) % 48, 0.1f + 0.1f * n), n * 70);
            midi.addEvent(off(40 + ((b + 3) * 7 + n * 5) % 48), n * 70 + 35);
        }
        midi.addEvent(juce::MidiMessage::pitchWheel(1, (b * 977) % 16384), 300);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, (b * 13) % 128), 310);
        if (b % 16 == 15)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 123, 0), 500);
    }

    // Warm up once so lazily built tables exist, then count. The test's own listener records
    // into a vector, so it stays out of the count.
    events.setEnabled(false);
    processor.processBlock(host, blocks[0]);
    const ScopedAllocationCounter allocations;
    for (int pass = 0; pass < 3; ++pass)
        for (int b = 0; b < 64; ++b)
        {
            if (b % 21 == 0)
                processor.getSynthesizer().setNoteMode((b / 21 + pass) % 3);
            processor.processBlock(host, blocks[static_cast<size_t>(b)]);
        }
    EXPECT_EQ(allocations.count(), 0);
}

TEST_F(Engine, LfoRateTargetScalesTheRateOfActiveLfos)
{
    processor.setLfoFreeRate(0, true);
    processor.setParameter(params::lfo_rate(0), 1.0f); // 100 Hz
    play({ on(60) });
    auto& playing = *voicePlaying(60);
    EXPECT_EQ(playing.getLfoIncrements(0), nullptr); // nothing uses LFO 1 yet

    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.5f);
    processor.addModulation(modulation::lfoRateTarget(0), modulation::Envelope1, 0.5f);
    play({});
    const float* increments = playing.getLfoIncrements(0);
    ASSERT_NE(increments, nullptr);
    const float envelope = playing.getEnvelope(0).getPreparedSamples()[255];
    const double base = 100.0 / (rate * 4);
    EXPECT_NEAR(increments[255], base * (1.0 + 2.0 * 0.5 * envelope), 1e-9);
    EXPECT_EQ(playing.getLfoIncrements(1), nullptr);
}

TEST_F(Engine, StolenAndHardStoppedVoicesStartEachNoteAtItsOwnPitchAndLevel)
{
    // 40 overlapping notes on 32 voices: the last eight steal, and the mode change half-way
    // stops every voice at once. Each note must start fresh: its own velocity, its own pitch
    // with nothing gliding, its envelopes attacking from the start.
    processor.setVelocity(1.0f);
    const double voiceRate = rate * kOversampling;
    for (int i = 0; i < 40; ++i)
    {
        if (i == 20)
            setMode(OndrelSynthesizer::Retrigger);
        if (i == 24)
            setMode(OndrelSynthesizer::Polyphonic);
        const int note = 40 + i;
        const float velocity = static_cast<float>(20 + 3 * (i % 30)) / 127.0f; // whole MIDI steps
        play({ on(note, velocity) });

        SCOPED_TRACE(testing::Message() << "note " << note);
        const OndrelVoice* playing = voicePlaying(note);
        ASSERT_NE(playing, nullptr);
        EXPECT_FLOAT_EQ(playing->getNoteLevel(), velocity);
        EXPECT_DOUBLE_EQ(playing->getCurrentIncrement(), noteIncrement(note, voiceRate));
        EXPECT_DOUBLE_EQ(playing->getTargetIncrement(), noteIncrement(note, voiceRate));
        EXPECT_EQ(playing->getEnvelope(0).getStage(), Stage::attack);
    }
}

TEST_F(Engine, MonophonicFallsBackByPressOrderEvenWithinOneBlock)
{
    // Keys pressed in one block share a timestamp: only their order tells which was last.
    setMode(OndrelSynthesizer::Monophonic);
    play({ on(67), on(60), on(64) }, 2);
    EXPECT_EQ(monoVoice().getCurrentNote(), 64);
    play({ off(64) }, 2);
    EXPECT_EQ(monoVoice().getCurrentNote(), 60);
    play({ off(60) }, 2);
    EXPECT_EQ(monoVoice().getCurrentNote(), 67);
}
