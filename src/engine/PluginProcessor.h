#pragma once

#include "dsp/ButterworthLowPass.h"
#include "dsp/effects/EffectChain.h"
#include "engine/EngineContext.h"
#include "engine/MidiCarryOver.h"
#include "engine/OndrelSynthesizer.h"
#include "engine/VoiceHost.h"
#include "splines/SharedSplineEnvelopeWrapperState.h"
#include "splines/SplineLfoShape.h"
#include "splines/SplinePointData.h"
#include "parameters/ChangeFlags.h"
#include "parameters/EventAggregator.h"
#include "parameters/ModulationList.h"
#include "parameters/ParameterHandler.h"
#include "parameters/ParameterTable.h"
#include "wavetables/OscillatorWaveTables.h"
#include "wavetables/SplineToWaveTableGenerator.h"
#include "wavetables/WaveTableFolders.h"
#include "persistence/PatchDocument.h"
#include "persistence/PropertyProxy.h"
#include "tuning/Tuning.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The object a host loads. Owns the whole engine, answers the host and renders: the
// synthesiser runs at four times the host rate into an internal buffer that is low-passed,
// averaged down to the host rate, scaled by the output gain and passed through the effects.
class OndrelVoice;

class OndrelAudioProcessor : public juce::AudioProcessor, public EventListener, public VoiceHost
{
public:
    using EditorFactory = std::function<juce::AudioProcessorEditor*(OndrelAudioProcessor&)>;

    OndrelAudioProcessor();
    ~OndrelAudioProcessor() override;

    // The plug-in build installs the editor; headless programs run without one.
    static void setEditorFactory(EditorFactory factory);

    // --- host answers
    const juce::String getName() const override { return "Ondrel"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // --- the patch: one XML document, the host's state and a preset file alike
    // A save never holds the render off: it copies the patch under the patch lock, which every
    // writer of the patch holds and the render never takes. A load holds the render off for
    // the moment it applies what it has read and checked; the MIDI of a block skipped then
    // plays at the start of the next one.
    void getStateInformation(juce::MemoryBlock& destData) override;
    // Loads the document, or leaves the current patch untouched when it is refused.
    void setStateInformation(const void* data, int sizeInBytes) override;
    // The same two as text, for preset files and the command line. loadPatch returns why a
    // document was refused, or an empty string when it loaded. After a load the host hears of
    // every parameter whose value it changed: at once on the message thread, else from the
    // message thread's next turn.
    juce::String savePatch();
    std::string loadPatch(const void* data, std::size_t size);
    // The document of one spline shape: oscillator shapes 0..2, envelope shapes 0..4; any
    // other index selects shape 0 of the kind.
    std::string splineToXml(int index, bool isEnvelope);
    // Replaces that shape's array from such a document; a text without a shape changes
    // nothing. The caller rebuilds the shape's points afterwards.
    bool xmlToSpline(int index, const std::string& xmlText, bool isEnvelope);
    // Shape files: loads a built-in shape ("init:sine", "sine") or a shape file into a shape,
    // ready to play; writes a shape into a file. False when nothing was loaded or written.
    bool loadSplineShape(int index, bool isEnvelope, const juce::String& path);
    bool saveSplineShape(int index, bool isEnvelope, const juce::File& file);
    juce::String getComments() const;
    void setComments(const juce::String& text);
    // The name each oscillator takes when it is switched to the wavetable type.
    juce::String getStoredWaveTableName(int oscillator) const;

    // --- the parameter table, by index (0..422; other indices read 0 and are ignored)
    int getNumParameters() override { return kNumParameters; }
    float getParameter(int index) override;
    // Any thread, wait-free: hosts automate from the render thread too. The render applies
    // the change at its next block; the editor hears of it (ParameterChanged) from the
    // message pump.
    void setParameter(int index, float value) override;
    const juce::String getParameterName(int index) override;
    juce::String getParameterName(int index, int maximumLength) override;
    const juce::String getParameterText(int index) override;
    juce::String getParameterText(int index, int maximumLength) override;

    ParameterHandler& getParameterHandler() { return parameterHandler; }
    const std::shared_ptr<EventAggregator>& getEventAggregator() const { return eventAggregator; }
    OndrelSynthesizer& getSynthesizer() { return synth; }
    SharedSplineEnvelopeWrapperState& getSharedLfoState() { return *sharedLfoState; }

    // --- values the editor owns
    void setOutputGain(float gain) { outputGain = gain; }
    float getOutputGain() const { return outputGain; }
    // The velocity sensitivity lives in the user's settings ("velocity"); the voices read a
    // copy that follows the settings, so a note start never waits for the settings file.
    float getVelocity() const { return velocitySensitivity; }
    void setVelocity(float sensitivity);
    // MIDI Polyphonic Expression as the user's setting ("mpe") asks for it, for every instance;
    // a controller's configuration message switches zones on and off by itself as well.
    bool getMpeSetting() const { return synth.isMpeEnabled(); }
    void setMpeSetting(bool enabled);
    PropertyProxy& getSettings() { return settings; }
    // Editor state that outlives the editor but not the instance (the fold state of panels).
    juce::PropertySet& getEditorState() { return editorState; }

    // --- the preset library
    // <settings folder>/localpresets without a trailing separator, created when missing;
    // empty when it neither exists nor can be created.
    std::string getLocalPresetsPath();
    // The editor's dialog lock: one file dialog at a time per instance, held from the moment
    // a dialog opens until it is answered. The preset browser does not open or close while a
    // dialog is open. Message thread.
    bool tryEnterDialog() { return !dialogOpen.exchange(true); }
    void exitDialog() { dialogOpen = false; }
    bool isDialogOpen() const { return dialogOpen; }

    // --- the tuning, part of the patch. Message thread or any thread but the render: a table
    // is built here and handed to the render, which takes it at its next block without
    // waiting; notes sounding then keep their pitch, the next ones play the new tuning.
    // Each returns why nothing changed, or an empty string.
    std::string loadTuningFiles(const juce::File& scale, const juce::File& keymap);
    // A scale file alone, with the usual keyboard mapping.
    std::string loadScaleFile(const juce::File& scale) { return loadTuningFiles(scale, {}); }
    // A keyboard mapping for the scale playing now (twelve-tone equal temperament when none is).
    std::string loadKeyboardMapping(const juce::File& keymap);
    std::string setTuning(const std::string& scaleText, const std::optional<std::string>& keymapText, const std::string& scaleName,
                          const std::string& keymapName = {});
    void useStandardTuning();
    std::optional<tuning::Tuning> getTuning() const;
    // "12-tone equal temperament", or the scale's description and its files' names.
    juce::String getTuningDescription() const;

    // --- what the voices ask
    const EngineContext& getEngineContext() const override { return context; }
    double noteFrequency(int note) const override;
    bool isNoteMapped(int note) const override;
    float getVelocitySensitivity() const override { return velocitySensitivity; }
    void setLastStartedVoice(int voiceNumber) override { lastStartedVoice = voiceNumber; }
    int getLastStartedVoice() const { return lastStartedVoice; }

    static constexpr int numVoices = 32;
    // Any thread, without a lock: the synthesiser's own lookup takes the lock its render
    // tries, and a render that finds it taken skips its voices and its MIDI.
    OndrelVoice& getVoice(int index);
    // The first voice's modulation list is the one the editor shows.
    OndrelVoice& getFirstVoice() { return getVoice(0); }

    // --- patch settings beside the parameter table, applied to every voice
    void setClassicShape(int slot, int shape);
    int getClassicShape(int slot);
    void setFilterType(int type);
    int getFilterType();

    // --- the modulation matrix, changed on every voice and slave at once (editor drag and drop)
    void addModulation(int target, int source, float amount);
    void removeModulation(int target, int source);
    // An aux controller or the mod wheel on a parameter, with amount 1.
    void addAuxModulation(int aux, int parameter);
    void removeAuxModulation(int aux, int parameter);
    // A new amount for a source or an aux controller already there. The editor's list keeps
    // its rows: no ModulationChanged.
    void setModulationAmount(int target, int source, float amount);
    // False when the pair is not there or the amount is no number; kept in -1..1.
    bool setAuxModulationAmount(int aux, int parameter, float amount);

    // Effective lfo_rate of each spline LFO, kept current by the parameter callbacks, and
    // whether it runs at a free rate in Hz rather than locked to the tempo.
    double getLfoRateValue(int k) const override { return lfoRateValues[static_cast<size_t>(k)]; }
    bool isLfoFreeRate(int k) const override { return lfoFreeRate[static_cast<size_t>(k)]; }
    bool isSplineLfoActive(int k) override { return getActiveSplineEnvelopes()[static_cast<size_t>(k)]; }
    // For each spline LFO, whether any slot of the first voice's matrix uses it. Cached until
    // the matrix or the patch changes.
    std::array<bool, params::numLfos> getActiveSplineEnvelopes();
    void setLfoFreeRate(int k, bool free) { lfoFreeRate[static_cast<size_t>(k)] = free; }

    // --- wavetables
    // Makes oscillator `oscillator` (0-2) of every voice play the named table: "expression_"
    // and an expression, "spline_to_wave_osc_" and an oscillator index, or a file path.
    // A loader or command thread, never the render and never the message thread (which uses
    // requestWaveTable): a file is read and an expression computed here, and the voices take
    // the table at their next block without waiting. Returns false when the table could not be
    // had in full, and the parameter display says why: a table that cannot be loaded leaves
    // the oscillator its table ("failed to load wavetable for osc " and its number); an
    // expression that raises while it is evaluated plays what it computed before the error.
    // A call from the render thread is refused (false, nothing shown).
    bool changeWaveTableTo(int oscillator, const juce::String& name);
    // The same without waiting, for the message thread (the editor, a patch load): the
    // oscillator takes the name at once and the table when the instance's loader thread has
    // built it, with WaveTableChanged; a failure shows on the parameter display and stays in
    // getWaveTableLoadMessage. A later change of the oscillator supersedes it.
    void requestWaveTable(int oscillator, const juce::String& name);
    // Why the last requested table of the oscillator could not be had in full, or empty;
    // final once waitForWaveTables returned.
    juce::String getWaveTableLoadMessage(int oscillator) const;
    OscillatorWaveTables& getWaveTables() { return waveTables; }
    // Asks for "expression_" + text, as requestWaveTable does: the message thread never waits
    // while the table is computed.
    void setWaveTableExpression(int oscillator, const juce::String& text);
    // The text of the expression last selected or requested for the oscillator (empty when
    // none was).
    juce::String getStoredExpression(int oscillator) const;
    bool currentWaveTableIsExpression(int oscillator) const;
    // The playing table's name without "expression_"; only meaningful for an expression table.
    juce::String currentWaveTableAsExpression(int oscillator) const;
    // The user's wavetable folders, the setting "WaveTablePaths": read when the instance
    // starts and whenever the settings change (from any instance or process), and searched
    // before the fixed folders.
    juce::StringArray getCustomWaveTablePaths() const;
    // Stores the folders in the settings (written at once) and searches them from now on.
    void setWaveTablePaths(const juce::StringArray& folders);
    // Every folder searched for wavetable files, with the name the menu gives it, in order.
    std::vector<WaveTableFolder> getWaveTablePathsAndNames() const;
    // Where the last started voice reads oscillator k's table, 0..1 of its frames, published
    // by the render after each piece; -1 while that voice is silent or plays no table.
    float getPlayedWaveTablePosition(int oscillator) const;
    SplineToWaveTableGenerator& getSplineToWaveTableGenerator(int oscillator);
    const WaveTableSlot* getWaveTableSlot(int oscillator) const override;
    const WaveTableSlot* getSplineTableSlot(int oscillator) const override;
    // Blocks until every requested table is installed (or has failed), the table of every
    // oscillator is band-limited and every spline table follows its shape: an offline render
    // calls it before it plays, so that it never plays a table that is still being built.
    // Not on the message thread of a host.
    void waitForWaveTables();

    // --- spline shapes
    // The five spline LFOs: shape, cycle mode, rendered table. Each starts as the built-in
    // "sine", host synced.
    SplineLfoShape& getSplineLfo(int k) { return splineLfos[static_cast<size_t>(k)]; }
    const float* getSplineLfoTable(int k, int& length) const override;
    int getSplineLfoCycleMode(int k) const override { return splineLfos[static_cast<size_t>(k)].getCycleMode(); }
    const float* getFreeRunningLfoPhases(int k) const override;
    double getPieceStartPpq() const override { return pieceStartPpq; }
    // The three oscillator shapes (blocks of 1024 values) and their point records, converted
    // at once: spline slots render them into wavetables.
    static constexpr int numOscillatorSplines = 3;
    // Loads a shape document into oscillator shape `slot`; false when the text holds no shape.
    bool loadOscillatorSplineDocument(int slot, const juce::String& document);
    // The editor's side of an oscillator shape (message thread): copies the shape out, and
    // takes an edited shape, brought into range, converts it at once and wakes the shape's
    // generator, without holding the render off (the render never reads a shape). Writers
    // hold the patch lock first, then the shape's lock.
    void readOscillatorSplineValues(int slot, double* values);
    void setOscillatorSplineValues(int slot, const double* values);
    // The editor's side of LFO k's shape: brought into range and marked for the render's next
    // block, under the patch lock so that a save copies it whole.
    void setLfoShapeValues(int k, const double* values);
    const double* getOscillatorSplineArray(int slot) const { return oscillatorSplines[static_cast<size_t>(slot)].values.data(); }
    const SplinePointData* getOscillatorSplinePoints(int slot) const { return oscillatorSplines[static_cast<size_t>(slot)].points.data(); }
    const SharedSplineData& getOscillatorSplineShared(int slot) const { return oscillatorSplines[static_cast<size_t>(slot)].shared; }

    // Where spline LFO k stands in its cycle (0..1) for the most recently started voice, or
    // -1 while that voice is silent or no slot uses the LFO. Published by the render after
    // each block without a lock; any thread.
    float getLfoDisplayPosition(int k) const { return lfoPositions[static_cast<size_t>(k % params::numLfos)].load(std::memory_order_relaxed); }

    float getMeter(int channel) const { return meters[static_cast<size_t>(channel & 1)]; }
    // The compressor's gain on the left channel after the last block, 1 when it reduces nothing.
    float getCompressorMeterGain() const { return effects.getCompressorMeter(); }
    void resetMeters() { meterResetRequested = true; }

    // Callbacks the editor installs to refresh itself about every 33 ms while audio runs.
    static constexpr int numRefreshCallbacks = 3;
    void setRefreshCallback(int slot, std::function<void()> callback);
    void clearRefreshCallbacks();

    // Held by a load while it applies a patch; the render only tries it.
    juce::CriticalSection& getProcessingLock() { return processingLock; }
    // Held by every writer of the patch (loads, shapes, comments) and by a save, so that a save
    // copies one whole patch; taken before the processing lock, never the other way round.
    juce::CriticalSection& getPatchLock() { return patchLock; }

    // The message thread's share of the work, run by a timer while a message loop runs:
    // tells message-thread listeners of every parameter set since the last call
    // (ParameterChanged), delivers the events queued for them, in order, and tells the host
    // of values a load on another thread changed.
    void deliverMessageThreadChanges();

    void receiveEvent(EventType type, int value) override;

    // A host block renders in pieces of the prepared block size, never more than
    // maxHostSamplesPerPiece samples; the oversampled render buffer holds one piece, at most
    // this many samples per channel.
    static constexpr int oversampledCapacity = 384000;
    static constexpr int maxHostSamplesPerPiece = oversampledCapacity / kOversampling;
    static constexpr double minimumSampleRate = 40000.0;
    static constexpr double decimationCutoffHz = 20000.0;

    // What the last processBlock did, for tests and diagnostics.
    struct RenderStats
    {
        int piecesRendered = 0;
        int lastOversampledLength = 0;
        // Pieces of silence that neither the decimation filter nor the effects ran for.
        int piecesSkipped = 0;
    };
    RenderStats getLastRenderStats() const { return lastRenderStats; }

    // Whether long silences skip the decimation filter and the effects (on unless turned off;
    // off, every piece runs everything, for comparisons). Any thread.
    void setSkipsSilence(bool skip) { skipsSilence.store(skip, std::memory_order_relaxed); }

    // Message thread. The pump that delivers the message side's changes runs fast while an
    // editor is open and slowly while none is (0: no pump, in a program with no message loop).
    // It speeds up as an editor is created and finds at its next tick that the editor closed;
    // paceMessagePump() checks at once.
    int getMessagePumpIntervalMs() const { return messagePump.getTimerInterval(); }
    void paceMessagePump();

    const ButterworthLowPass& getDecimationFilter(int channel) const { return decimationFilters[static_cast<size_t>(channel & 1)]; }

private:
    void setMessagePumpPace(bool editorOpen);

    class MessagePump : public juce::Timer
    {
    public:
        explicit MessagePump(OndrelAudioProcessor& owner) : processor(owner) {}
        void timerCallback() override
        {
            processor.deliverMessageThreadChanges();
            processor.paceMessagePump();
        }

    private:
        OndrelAudioProcessor& processor;
    };

    class SettingsFollower : public PropertyProxy::Listener
    {
    public:
        explicit SettingsFollower(OndrelAudioProcessor& owner) : processor(owner) {}
        void settingsChanged() override
        {
            processor.readPlayingSettings();
            processor.readWaveTablePathsFromSettings();
        }

    private:
        OndrelAudioProcessor& processor;
    };

    void loadDefaultPatch();
    // Reads, checks and applies a document; the host is told of nothing.
    std::string applyDocument(const void* data, std::size_t size);
    std::array<float, kNumParameters> hostValues() const;
    // Marks every parameter whose host value differs from before, and tells the host of them
    // at once when this is the message thread.
    void announceChangedHostValues(const std::array<float, kNumParameters>& before);
    void tellHostOfAnnouncedValues();
    void playKeptMidi();
    void loadDefaultWaveTables();
    // With the shape's lock held: converts its array into points and wakes its generator.
    void convertOscillatorShape(int slot);
    // The settings the render follows: velocity sensitivity and MPE.
    void readPlayingSettings();
    void readWaveTablePathsFromSettings();
    void publishWaveTablePositions();
    patch::Patch currentPatch();
    // Under the patch lock, with each voice's matrix already built; holds the render off.
    void applyPatch(const patch::Patch& patch, std::vector<modulation::ModulationList::Replacement>& matrices);
    void applyParameters(const patch::ParameterValues& values);
    void applyWaveTableNames(const patch::Patch& patch);
    void showWaveTableChange(int oscillator, const OscillatorWaveTables::Change& change);
    // The loader thread's report of a requested table.
    void reportWaveTableChange(int oscillator, const OscillatorWaveTables::Change& change);
    void setWaveTableLoadMessage(int oscillator, const juce::String& message);
    // Under the patch lock: copies one shape's array out or in. A shape written this way
    // is converted for its renderers afterwards (rebuildSpline).
    patch::SplineArray readSpline(int index, bool isEnvelope);
    void writeSpline(int index, bool isEnvelope, const patch::SplineArray& values);
    void rebuildSpline(int index, bool isEnvelope);
    void createVoices();
    void installParameterCallbacks();
    void readPlayHead();
    void refreshSplineLfos();
    void renderPiece(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int start, int numSamples, bool lastPiece);
    void decimateInto(juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void runRefreshCallbacks();
    void updateMeters(const juce::AudioBuffer<float>& buffer);
    void publishLfoPositions();
    int hostSamplesPerPiece() const;
    void followSilence(const juce::AudioBuffer<float>& buffer, int start, int numSamples, bool voicesSounded);
    void sizeBuffersForPieces();

    EngineContext context;
    EffectChain effects;
    EffectSettings effectSettings;
    std::shared_ptr<EventAggregator> eventAggregator;
    ParameterHandler parameterHandler;
    std::shared_ptr<SharedSplineEnvelopeWrapperState> sharedLfoState;
    std::array<SplineLfoShape, params::numLfos> splineLfos;
    struct OscillatorSpline
    {
        std::array<double, spline::shapeBlockSize> values {};
        SplinePointRecords points {};
        SharedSplineData shared;
        // Held while values and points are written or read; the render never touches them.
        juce::CriticalSection lock;
    };
    std::array<OscillatorSpline, numOscillatorSplines> oscillatorSplines;
    // Before the synthesiser: the voices read the tables' slots until they are gone.
    OscillatorWaveTables waveTables;
    mutable std::mutex waveTableMessageLock;
    std::array<juce::String, OscillatorWaveTables::numOscillators> waveTableLoadMessages;
    std::array<std::unique_ptr<SplineToWaveTableGenerator>, numOscillatorSplines> splineGenerators;
    // Render thread: the song position at the piece being rendered.
    double pieceStartPpq = 0.0;
    OndrelSynthesizer synth;
    // The synthesiser's voices, which live as long as it does.
    std::array<OndrelVoice*, numVoices> voices {};
    // Every voice's and slave's matrix; changes from the editor go to all of them.
    std::vector<modulation::ModulationList*> modulationLists;
    juce::AudioBuffer<float> oversampledBuffer;
    PropertyProxy settings;
    SettingsFollower settingsFollower { *this };
    juce::PropertySet editorState;
    std::array<ButterworthLowPass, 2> decimationFilters;

    mutable juce::CriticalSection patchLock;
    // Patch content beside the parameters; changed only under the patch lock.
    juce::String comments;
    // The tuning as loaded (never touched by the render) and its table on the way to the render.
    void installTuning(std::optional<tuning::Tuning> newTuning);
    mutable juce::CriticalSection tuningLock;
    std::optional<tuning::Tuning> loadedTuning;
    tuning::TuningExchange tuningTables;
    // Parameters a load changed that the host has not heard of yet.
    ChangeFlags<kNumParameters> hostAnnouncements;
    // The MIDI of blocks skipped while a load held the engine (render thread only).
    MidiCarryOver keptMidi;

    std::atomic<float> outputGain { 0.5f };
    std::atomic<float> velocitySensitivity { 0.0f };
    std::atomic<int> lastStartedVoice { 0 };
    std::array<std::atomic<double>, params::numLfos> lfoRateValues {};
    std::array<std::atomic<bool>, params::numLfos> lfoFreeRate {};
    std::array<bool, params::numLfos> activeLfos {};
    std::atomic<bool> activeLfosDirty { true };
    std::array<std::atomic<float>, 2> meters {};
    std::array<std::atomic<float>, OscillatorWaveTables::numOscillators> playedWaveTablePositions {};
    std::array<std::atomic<float>, params::numLfos> lfoPositions {};
    std::atomic<bool> meterResetRequested { false };
    std::atomic<bool> dialogOpen { false };

    juce::CriticalSection refreshLock;
    std::array<std::function<void()>, numRefreshCallbacks> refreshCallbacks;
    juce::uint32 lastRefreshMs = 0;

    juce::CriticalSection processingLock;
    int preparedBlockSize = 4096;
    RenderStats lastRenderStats;
    // Silence skipping (audio thread): see followSilence.
    std::atomic<bool> skipsSilence { true };
    bool skippingSilence = false;
    bool oversampledHoldsSound = true;
    int silentSamples = 0;
    EffectSettings settingsWhileSkipping;
    // Last: stopped before anything it reaches goes.
    MessagePump messagePump { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OndrelAudioProcessor)
};
