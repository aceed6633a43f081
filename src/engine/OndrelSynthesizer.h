#pragma once

#include "dsp/DcRemoval.h"
#include "dsp/FilterLanes.h"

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
    juce::SynthesiserSound* firstSound() const;

    ParameterHandler& parameters;
    std::shared_ptr<EventAggregator> eventAggregator;
    VoiceHost& host;
    std::shared_ptr<SharedSplineEnvelopeWrapperState> sharedLfoState;
    std::array<HeldNote, 128> heldNotes {};
    juce::uint64 noteOnCount = 0;
    int currentNoteMode = Polyphonic;
    std::atomic<int> requestedNoteMode { Polyphonic };

    bool voicesRenderTogether = true;
    std::array<std::pair<juce::SynthesiserVoice*, OndrelVoice*>, maxVoices> castVoices {};
    // The voices of a piece and their channels' work, at most two channels per voice.
    std::array<OndrelVoice*, maxVoices> pieceVoices {};
    std::array<FilterLaneJob, 2 * maxVoices> filterJobs {};
    std::array<dsp::DcRemovalJob, 2 * maxVoices> dcJobs {};
};
