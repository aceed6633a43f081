#pragma once

#include "dsp/AHDSREnvelope.h"
#include "dsp/FilterLanes.h"
#include "dsp/VoiceFilter.h"
#include "engine/DcBlocker.h"
#include "engine/NoteSources.h"
#include "engine/Unison.h"
#include "oscillators/OscillatorWrapper.h"
#include "oscillators/SyncTopology.h"
#include "oscillators/SyncData.h"
#include "parameters/EventAggregator.h"
#include "parameters/ModulationList.h"
#include "splines/SplineEnvelopeWrapper.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class ParameterHandler;
class VoiceHost;

class OndrelSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote(int) override { return true; }
    bool appliesToChannel(int) override { return true; }
};

// One note: three oscillator slots, five envelopes shared with its unison slaves, a
// modulation matrix, a stereo filter and up to four slaves that play detuned copies.
// Renders at the oversampled rate in blocks of at most 256 samples.
class OndrelVoice : public juce::SynthesiserVoice, public EventListener, public modulation::ModulationSourceProvider
{
public:
    static constexpr int maxBlockSize = 256;
    static constexpr int numEnvelopes = 5;
    static constexpr int numSlots = 3;

    // A master voice. It builds its four slaves, numbered voiceNumber + 0, 100, 200 and 300.
    OndrelVoice(VoiceHost& host, ParameterHandler& parameters, std::shared_ptr<EventAggregator> aggregator, int voiceNumber);
    ~OndrelVoice() override;

    // --- juce::SynthesiserVoice
    bool canPlaySound(juce::SynthesiserSound*) override { return true; }
    void startNote(int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void stopNote(float velocity, bool allowTailOff) override;
    void pitchWheelMoved(int value) override;
    void controllerMoved(int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    void processReplacing(float** outputs, int n);

    // A piece rendered in stages, so that the synthesiser can run the filters of all its
    // voices together (dsp/FilterLanes.h); renderNextBlock runs the same stages for this
    // voice alone. Masters only.
    //   beginPiece  what renderNextBlock records, then everything before the filter: slots,
    //               slaves, mix, level and the filter's plan; false when nothing renders
    //   filterJobs  its channels' filter work: the left one, and the right one while stereo
    //   shapePiece  the amplitude envelope and, at the end of a note, the fade-out
    //   dcJobs      its channels' DC removal
    //   endPiece    adds the piece to the buffer and clears the note once it has ended
    // After its amplitude envelope has ended, a voice is free for a new note at once, but it
    // keeps rendering (getCurrentNote stays set) the DC removal's tail, from silence, until it
    // is below -100 dBFS: stopping while the tail sounded would step the output to zero. A
    // new note on the voice continues the tail without a step.
    bool beginPiece(int startSample, int n);
    // Together (the default), unison copies take from the master what the matrix would
    // compute the same for them; apart, every copy computes its own (the reference).
    void setRendersTogether(bool together) { rendersTogether = together; }
    int filterJobs(FilterLaneJob* jobs);
    void shapePiece(int n);
    int dcJobs(dsp::DcRemovalJob* jobs);
    void endPiece(juce::AudioBuffer<float>& buffer, int startSample, int n);
    void resetOscillators();
    void forceNoteOff();
    void reset();
    void onSampleRateOrOverSamplingChange();
    void receiveEvent(EventType type, int value) override;
    const float* getModulationSourceBuffer(int source) override;

    // --- how the note is played (masters; their unison copies share it)
    // The per-note values the next startNote takes instead of its velocity and key alone:
    // the synthesiser's note-on sets them, with the channel's pressure and slide and the
    // note's random value.
    // With MPE the synthesiser also gives the note's own bend in semitones (its channel's and
    // its zone's), which then stands in for the channel's pitch wheel.
    void prepareNoteStart(const NoteExpression& expression, std::optional<double> bendSemitones = std::nullopt);
    // The bend of the note, in every copy; pitchWheelMoved sets it from a wheel position.
    void setBendSemitones(double semitones);
    void setPressure(float value) { noteSources.setPressure(value); }
    void setSlide(float value) { noteSources.setSlide(value); }
    void setReleaseVelocity(float value) { noteSources.setReleaseVelocity(value); }
    const NoteSources& getNoteSources() const { return (isMaster() ? *this : *master).noteSources; }

    // --- note modes
    void setLegato(bool isLegato) { legato = isLegato; }
    bool isLegato() const { return legato; }
    // The note this voice plays or, after its end, rings out; -1 when it renders nothing.
    int getCurrentNote() const { return currentNote; }

    // --- editor and patch settings, applied to every copy. Any thread: both are stored
    // atomically and taken up by the next block.
    void setFilterType(int type);
    int getFilterType() const { return filter.getType(); }
    void setClassicShape(int slot, int shape);
    int getClassicShape(int slot) const;

    // --- state, for the engine's tests and the editor
    bool isMaster() const { return master == nullptr; }
    OscillatorWrapper& getOscillator(int slot) { return *oscillators[static_cast<size_t>(slot)]; }
    int getVoiceNumber() const { return voiceNumber; }
    OndrelVoice& getSlave(int j) { return *slaves[static_cast<size_t>(j)]; }
    int getUnisonCount() const { return unisonCount; }
    double getDetuneFactor() const { return unisonDetune; }
    double getBendFactor() const { return bendFactor; }
    float getNoteLevel() const { return noteLevel; }
    double getCurrentIncrement() const { return currentIncrement; }
    double getTargetIncrement() const { return targetIncrement; }
    // The increment slot k was given for the last block (before per-sample modulation), and
    // the per-sample increment it would play at sample i of that block without modulation.
    double getSlotIncrement(int slot) const { return slotIncrements[static_cast<size_t>(slot)]; }
    double getSlotIncrementAt(int slot, int i) const;
    // The phase increments spline LFO k is given for the last block, or null when inactive.
    const SplineEnvelopeWrapper& getSplineLfos() const { return (isMaster() ? *this : *master).splineLfos; }
    const float* getLfoIncrements(int k) const { return lfoActive[static_cast<size_t>(k)] ? lfoIncrements[static_cast<size_t>(k)].data() : nullptr; }
    const AHDSREnvelope& getEnvelope(int e) const { return *envelopes[static_cast<size_t>(e)]; }
    AHDSREnvelope& getEnvelope(int e) { return *envelopes[static_cast<size_t>(e)]; }
    bool isEnvelopeInUse(int e) const { return envelopeInUse[static_cast<size_t>(e)]; }
    bool isNoteStarted() const { return noteStarted; }
    modulation::ModulationList& getModulationList() { return modulationList; }
    int getLastRenderStart() const { return lastRenderStart; }
    int getLastRenderLength() const { return lastRenderLength; }
    int getRenderCount() const { return renderCount; }
    // Where in the block's parameter ramps the last piece read from.
    int getLastSmoothingPosition() const { return lastSmoothingPosition; }
    void markEnvelopeParametersDirty() { envelopeParametersDirty = true; }

private:
    // A slave of `owner`.
    OndrelVoice(OndrelVoice& owner, int voiceNumber, int slaveIndex);
    // What master and slave set up alike: the matrix, the slots and the events they hear.
    void connect();
    void createOscillators();

    double voiceRate() const;
    // Ends the note at once: envelopes off, no glide or legato left for the next note.
    void stopAtOnce();
    void refreshEnvelopeUsage();
    void startEnvelopes();
    void releaseEnvelopes();
    void updateUnison();
    void renderMaster(float** outputs, int n);
    // Everything of a master's piece before the filter; false when it renders nothing.
    bool renderBeforeFilter(int n);
    void addPiece(float** outputs, int n) const;
    void renderSlave(float* output, int n);
    // Steps shared by a master and its slaves: slot increments and volumes, then the mix.
    void renderSlots(int n);
    void prepareLfoRates(int n);
    void readSlotSettings();
    void startSplineLfos();
    struct NoteStart
    {
        NoteExpression expression;
        bool hasOwnBend = false;
        double bendSemitones = 0.0;
    };
    // What this note start plays with: the prepared values, or its velocity and key alone.
    NoteStart takeNoteStart(int note, float velocity);
    void copySplineLfoModes();
    void fillSplineLfoSignals(int n);
    void mixSlots(int n);
    bool isSilent(int n) const;
    // Whether the DC removal's tail of the channels the note last played is below -100 dBFS.
    bool tailHasDecayed() const;

    VoiceHost& host;
    ParameterHandler& parameters;
    std::shared_ptr<EventAggregator> eventAggregator;
    const int voiceNumber;
    OndrelVoice* const master;
    // -1 for a master, 0..3 for its slaves: picks the unison start phases.
    const int slaveIndex;
    std::vector<std::unique_ptr<OndrelVoice>> slaves;

    int unisonCount = 1;
    double unisonDetune = 1.0;
    double bendFactor = 1.0;
    int currentNote = -1;
    float noteLevel = 0.0f;
    double currentIncrement = 0.0;
    double targetIncrement = 0.0;

    bool legato = false;
    // Set by parameter callbacks, which run on the render thread like the voice itself.
    bool envelopeParametersDirty = true;
    bool envelopeUsageDirty = true;
    bool noteStarted = false;

    std::array<std::shared_ptr<AHDSREnvelope>, numEnvelopes> envelopes;
    std::array<bool, numEnvelopes> envelopeInUse { true, false, false, false, false };

    modulation::ModulationList modulationList;

    // What the master computes once for the note and its unison copies read: held by masters
    // alone, as the copies are four in five of the voices. A copy's references below name its
    // master's.
    struct NoteParts
    {
        NoteSources noteSources;
        SplineEnvelopeWrapper splineLfos;
        std::array<std::array<float, maxBlockSize>, 5> lfoIncrements {};
        std::array<bool, 5> lfoActive {};
        VoiceFilter filter;
        std::array<double, maxBlockSize> glidePath {};
        std::array<float, maxBlockSize> rightBuffer {};
    };
    std::unique_ptr<NoteParts> ownNoteParts; // masters only
    NoteParts& noteParts;

    // Velocity, key, pressure ... as block signals; a master fills them, its slaves read the master's.
    NoteSources& noteSources;
    NoteStart pending;
    bool hasPendingStart = false;
    // The five spline LFO signals; a master fills them, its slaves read the master's.
    SplineEnvelopeWrapper& splineLfos;
    // Per-sample phase increments of the active spline LFOs: the rate, moved by the matrix.
    std::array<std::array<float, maxBlockSize>, 5>& lfoIncrements;
    std::array<bool, 5>& lfoActive;
    VoiceFilter& filter;

    // The glide of the current block: the increment at its start and the per-sample path.
    // Slaves follow their master's glide.
    double blockStartIncrement = 0.0;
    bool gliding = false;
    std::array<double, maxBlockSize>& glidePath;

    std::array<std::unique_ptr<OscillatorWrapper>, numSlots> oscillators;
    // Hard-sync points of this block: slot 0 reports into A, slot 1 follows A and reports
    // into B, slot 2 follows C.
    SyncData syncA, syncB, syncC;

    // A piece's slot settings, read by the master for all its copies.
    struct SlotSettings
    {
        SyncTopology topology;
        std::array<double, numSlots> tune {}, fine {};
        std::array<float, numSlots> volume {};
    };
    SlotSettings slotSettings;

    std::array<double, numSlots> slotIncrements {};
    std::array<double, numSlots> slotFactors {};
    std::array<bool, numSlots> slotRendered {};
    std::array<float, maxBlockSize> incrementOffsets {};

    // The piece in progress: whether it renders, and in two channels.
    bool rendersTogether = true;
    bool pieceRenders = false;
    bool pieceStereo = false;
    // A piece after the note's end: only the DC removal's tail, from silence.
    bool pieceRingsOut = false;

    std::array<float, maxBlockSize> leftBuffer {};
    // The master's alone: a copy hands on its left buffer only.
    std::array<float, maxBlockSize>& rightBuffer;
    DcBlocker dcLeft, dcRight;
    double dcCoefficient = 0.0;
    double dcCoefficientRate = 0.0;

    int lastRenderStart = 0;
    int lastRenderLength = 0;
    int renderCount = 0;
    int lastSmoothingPosition = 0;
};
