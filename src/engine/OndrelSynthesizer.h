#pragma once

#include "dsp/DcRemoval.h"
#include "dsp/FilterLanes.h"
#include "engine/MpeZones.h"
#include "engine/NoteSources.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>

class ParameterHandler;
struct EngineContext;
class EventAggregator;
class OndrelVoice;
class VoiceHost;
struct SharedSplineEnvelopeWrapperState;

// The host's MIDI for one stretch of a block, read in place: positions are taken from the
// host's buffer, shifted to the stretch's start and multiplied by the oversampling factor as
// they are read. Nothing is copied, so no amount of MIDI can make the render allocate.
struct MidiStretch
{
    const juce::MidiBuffer& events;
    int firstPosition = 0;  // in the host buffer's samples
    int length = 0;         // in the host buffer's samples
    int scale = 1;
    // Hosts occasionally stamp events past the block end: the last stretch of a block plays
    // them on its final sample; any other stretch leaves them to the next.
    bool takesLateEvents = true;
};

// Allocates voices in three note modes and renders them at the oversampled rate, in pieces of
// at most 256 samples between MIDI events.
class OndrelSynthesizer : public juce::Synthesiser
{
public:
    enum NoteMode
    {
        Polyphonic = 0,
        Retrigger = 1,
        Monophonic = 2,
    };
    static constexpr int maxPieceLength = 256;
    static constexpr int maxVoices = 32;
    // Every monophonic note plays on this voice of the list.
    static constexpr int monophonicVoice = 1;

    OndrelSynthesizer(ParameterHandler& parameterHandler, std::shared_ptr<EventAggregator> aggregator, VoiceHost& host,
                      std::shared_ptr<SharedSplineEnvelopeWrapperState> sharedLfoState);

    // Takes effect at the start of the next block, with every voice stopped.
    void setNoteMode(int mode) { requestedNoteMode = mode; }
    int getRequestedNoteMode() const { return requestedNoteMode; }
    int getNoteMode() const { return currentNoteMode; }

    // MIDI positions in oversampled samples, as the voices count them.
    void renderNextBlock(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample, int numSamples);
    // Renders stretch.length × stretch.scale samples from the start of the buffer.
    void renderNextBlock(juce::AudioBuffer<float>& buffer, const MidiStretch& stretch);

    // Note, controller and pitch-wheel messages of one to three bytes; everything else, system
    // exclusive included, is ignored without being copied.
    void ondrelHandleMidiEvent(const juce::uint8* data, int numBytes);
    void noteOn(int channel, int note, float velocity) override;
    void noteOff(int channel, int note, float velocity, bool allowTailOff) override;
    void handlePitchWheel(int channel, int value) override;
    // The framework lifts the sustain pedal of every channel here but tells only the voices of
    // this one; the others are told too, so that no voice believes a pedal is still down.
    void allNotesOff(int channel, bool allowTailOff) override;
    void startVoice(juce::SynthesiserVoice* voice, juce::SynthesiserSound* sound, int channel, int note, float velocity);
    // Polyphonic aftertouch moves the pressure of the note it names; channel pressure and
    // controller 74 move the pressure and slide of every note of their channel, and of the
    // notes that channel starts later.
    void handleAftertouch(int channel, int note, int value) override;
    void handleChannelPressure(int channel, int value) override;

    // MIDI Polyphonic Expression: on, a lower zone of 15 member channels (the layout MPE
    // controllers use most); off, no zone. A controller's configuration message sets the zones
    // itself, whichever this says. Any thread: taken up at the start of the next block.
    void setMpeEnabled(bool enabled) { requestedMpe = enabled; }
    bool isMpeEnabled() const { return requestedMpe; }
    // Whether some zone plays now, from the setting or from a configuration message.
    bool isMpeActive() const { return mpeActive; }
    // Render thread, and tests between blocks.
    const MpeZones& getMpeZones() const { return zones; }
    // A manager channel's pedal holds every note of its zone.
    void handleSustainPedal(int channel, bool isDown) override;

    // Each note-on draws the note's random value from a sequence that starts from this seed, so
    // an offline render plays the same values every time. Any thread before the render starts.
    void setRandomSeed(juce::uint64 seed) { randomSeed = seed; }

    OndrelVoice* getOndrelVoice(int index) const;

    // The framework's stealing rule (the oldest voice first, sparing the lowest and highest
    // held notes) over a fixed list: the framework's own builds a list on the heap.
    juce::SynthesiserVoice* findVoiceToSteal(juce::SynthesiserSound* sound, int channel, int note) const override;
    bool isNoteHeld(int note) const { return heldNotes[static_cast<size_t>(note & 127)].held; }

    // Voices render together: piece by piece, the filters of every sounding voice run side by
    // side in SIMD lanes, and unison copies take from their master what the matrix would
    // compute the same for them. Off, each voice and each copy renders on its
    // own; the two give the same sound, and tests compare them.
    void setVoicesRenderTogether(bool together);

private:
    // Which keys are down, and in what order they went down: a count of note-ons rather than
    // a clock, so that an offline render plays the same however fast it runs.
    struct HeldNote
    {
        bool held = false;
        juce::uint64 order = 0;
        // What the key was pressed with, for the return to it.
        int channel = 1;
        float velocity = 0.0f;
    };

    // What a channel's controllers last said, for the notes it starts later.
    struct ChannelExpression
    {
        float pressure = 0.0f;
        float slide = 64.0f / 127.0f;
        int wheel = 8192;
    };

    void applyRequestedNoteMode();
    void advanceFreeRunningLfos(int numSamples);
    void renderVoices(juce::AudioBuffer<float>& buffer, int start, int length);
    // Voice index as an OndrelVoice, or null; render thread, under the lock.
    OndrelVoice* renderableVoice(int index);
    // One piece of at most 256 samples of the given voices, in that order, in stages.
    void renderPieceTogether(OndrelVoice* const* pieceVoices, int count, juce::AudioBuffer<float>& buffer, int start, int n);
    void handleMidiAt(const juce::MidiMessageMetadata& event);
    void monophonicNoteOn(int channel, int note, float velocity);
    void monophonicNoteOff(int channel, int note, float velocity, bool allowTailOff);
    void clearHeldNotes();
    void handleSlide(int channel, int value);
    void applyRequestedMpe();
    void handleRegisteredParameter(int channel, int controller, const RegisteredParameters::Change& change);
    // A channel's messages reach the notes of every channel this visits: a manager's, its whole
    // zone's; any other channel's, its own.
    template <typename Action>
    void forEachChannelReached(int channel, Action&& action);
    // In a zone, the bend in semitones of a note on `channel`: its member channel's and its
    // manager's together.
    double zoneBendOf(int channel) const;
    void bendNotesOf(int channel);
    // A member channel whose keys are all up starts its next note from the defaults.
    void forgetMemberChannelIfIdle(int channel);
    void releaseVelocityOfKey(int channel, int note, float velocity);
    NoteExpression noteStartFor(int channel, int note, float velocity);
    float nextNoteRandom();
    template <typename Action>
    void forEachVoiceOnChannel(int channel, Action&& action);
    juce::SynthesiserSound* firstSound() const;

    ParameterHandler& parameters;
    std::shared_ptr<EventAggregator> eventAggregator;
    VoiceHost& host;
    std::shared_ptr<SharedSplineEnvelopeWrapperState> sharedLfoState;
    std::array<HeldNote, 128> heldNotes {};
    juce::uint64 noteOnCount = 0;
    std::array<ChannelExpression, 16> channelExpression {};
    juce::uint64 randomSeed = 0x4f6e6472656cull;
    juce::uint64 notesStarted = 0;
    std::atomic<bool> requestedMpe { false };
    bool appliedMpe = false;
    std::atomic<bool> mpeActive { false };
    MpeZones zones;
    RegisteredParameters registeredParameters;
    int currentNoteMode = Polyphonic;
    std::atomic<int> requestedNoteMode { Polyphonic };

    bool voicesRenderTogether = true;
    std::array<std::pair<juce::SynthesiserVoice*, OndrelVoice*>, maxVoices> castVoices {};
    // The voices of a piece and their channels' work, at most two channels per voice.
    std::array<OndrelVoice*, maxVoices> pieceVoices {};
    std::array<FilterLaneJob, 2 * maxVoices> filterJobs {};
    std::array<dsp::DcRemovalJob, 2 * maxVoices> dcJobs {};
};
