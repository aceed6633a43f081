#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

class ParameterHandler;
class EventAggregator;
class OndrelVoice;
class VoiceHost;
struct SharedSplineEnvelopeWrapperState;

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
    // Every monophonic note plays on this voice of the list.
    static constexpr int monophonicVoice = 1;

    OndrelSynthesizer(ParameterHandler& parameterHandler, std::shared_ptr<EventAggregator> aggregator, VoiceHost& host,
                      std::shared_ptr<SharedSplineEnvelopeWrapperState> sharedLfoState);

    // Takes effect at the start of the next block, with every voice stopped.
    void setNoteMode(int mode) { requestedNoteMode = mode; }
    int getRequestedNoteMode() const { return requestedNoteMode; }
    int getNoteMode() const { return currentNoteMode; }

    void renderNextBlock(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample, int numSamples);

    void ondrelHandleMidiEvent(const juce::MidiMessage& message);
    void noteOn(int channel, int note, float velocity) override;
    void noteOff(int channel, int note, float velocity, bool allowTailOff) override;
    void handlePitchWheel(int channel, int value) override;
    void startVoice(juce::SynthesiserVoice* voice, juce::SynthesiserSound* sound, int channel, int note, float velocity);

    OndrelVoice* getOndrelVoice(int index) const;
    bool isNoteHeld(int note) const { return heldNotes[static_cast<size_t>(note & 127)].held; }

private:
    struct HeldNote
    {
        bool held = false;
        juce::int64 time = 0;
    };

    void applyRequestedNoteMode();
    void advanceFreeRunningLfos(int numSamples);
    void renderVoices(juce::AudioBuffer<float>& buffer, int start, int length, int blockStart);
    void monophonicNoteOn(int channel, int note, float velocity);
    void monophonicNoteOff(int channel, int note, float velocity, bool allowTailOff);
    void clearHeldNotes();
    juce::SynthesiserSound* firstSound() const;

    ParameterHandler& parameters;
    std::shared_ptr<EventAggregator> eventAggregator;
    VoiceHost& host;
    std::shared_ptr<SharedSplineEnvelopeWrapperState> sharedLfoState;
    std::array<HeldNote, 128> heldNotes {};
    int currentNoteMode = Polyphonic;
    std::atomic<int> requestedNoteMode { Polyphonic };
};
