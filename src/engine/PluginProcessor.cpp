#include "engine/PluginProcessor.h"

#include "dsp/OutputGuard.h"
#include "engine/EffectParameters.h"
#include "engine/HostParameter.h"
#include "engine/OndrelVoice.h"
#include "parameters/AudioThread.h"
#include "parameters/LFOHelper.h"
#include "script/FactoryExpressions.h"
#include "persistence/SettingsKeys.h"
#include "splines/InitShapes.h"
#include "splines/ShapeBounds.h"
#include "splines/SplineShapeDocument.h"
#include "wavetables/ExpressionFrames.h"
#include "wavetables/WaveTableNames.h"

#include "EmbeddedResources.h"

#include <cmath>
#include <limits>

namespace
{
OndrelAudioProcessor::EditorFactory& editorFactory()
{
    static OndrelAudioProcessor::EditorFactory factory;
    return factory;
}

constexpr juce::uint32 refreshIntervalMs = 33;
// While an editor is open the pump delivers what it shows at its pace. Without one only the
// host's copies of changed values and the release of replaced tables wait for the pump, and a
// slower pace keeps an idle instance from waking the process thirty times a second.
constexpr int messagePumpIntervalMs = 30;
constexpr int messagePumpIdleIntervalMs = 250;
} // namespace

OndrelAudioProcessor::OndrelAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      EventListener(EventThread::audio),
      eventAggregator(std::make_shared<EventAggregator>("eventAggregator")),
      parameterHandler(eventAggregator),
      sharedLfoState(std::make_shared<SharedSplineEnvelopeWrapperState>()),
      synth(parameterHandler, eventAggregator, *this, sharedLfoState)
{
    setDebugName("OndrelAudioProcessor");
    sizeBuffersForPieces();

    for (int index = 0; index < kNumParameters; ++index)
        addParameter(new HostParameter(*this, index));

    waveTables.setExpressionSource(buildExpressionFrames);
    waveTables.setChangeReport([this](int oscillator, const OscillatorWaveTables::Change& change) { reportWaveTableChange(oscillator, change); });
    for (int k = 0; k < numOscillatorSplines; ++k)
    {
        const auto& shape = oscillatorSplines[static_cast<size_t>(k)];
        splineGenerators[static_cast<size_t>(k)] = std::make_unique<SplineToWaveTableGenerator>(k, shape.points.data(), &shape.shared);
    }
    for (auto& lfo : splineLfos)
        lfo.loadShapeDocument(getInitShape("sine"));
    for (auto& position : lfoPositions)
        position.store(-1.0f);
    settings.addSettingsListener(&settingsFollower);
    readPlayingSettings();
    readWaveTablePathsFromSettings();
    for (auto& position : playedWaveTablePositions)
        position = -1.0f;

    synth.setCurrentPlaybackSampleRate(context.voiceRate());
    createVoices();

    listenTo(eventAggregator, ModulationChanged);
    listenTo(eventAggregator, SampleRateChanged);
    listenTo(eventAggregator, PatchLoaded);
    installParameterCallbacks();

    // The factory table first: the default patch names it, and its request then finds it
    // playing instead of building it a second time.
    loadDefaultWaveTables();
    loadDefaultPatch();

    // Headless programs have no message loop, and nothing that listens on it.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        messagePump.startTimer(messagePumpIdleIntervalMs);
}

OndrelAudioProcessor::~OndrelAudioProcessor()
{
    // A table that arrives from now on has no one to tell.
    waveTables.setChangeReport(nullptr);
    messagePump.stopTimer();
    settings.removeSettingsListener(&settingsFollower);
    clearRefreshCallbacks();
    parameterHandler.clearAllSetParamCallbacks();
}

void OndrelAudioProcessor::setEditorFactory(EditorFactory factory)
{
    editorFactory() = std::move(factory);
}

juce::AudioProcessorEditor* OndrelAudioProcessor::createEditor()
{
    auto* editor = editorFactory() ? editorFactory()(*this) : nullptr;
    if (editor != nullptr)
        setMessagePumpPace(true);
    return editor;
}

void OndrelAudioProcessor::paceMessagePump()
{
    setMessagePumpPace(getActiveEditor() != nullptr);
}

void OndrelAudioProcessor::setMessagePumpPace(bool editorOpen)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    const int interval = editorOpen ? messagePumpIntervalMs : messagePumpIdleIntervalMs;
    if (messagePump.getTimerInterval() != interval)
        messagePump.startTimer(interval);
}

bool OndrelAudioProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    // The voices are stereo and a mono bus would never be rendered: offer only what sounds.
    return layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void OndrelAudioProcessor::createVoices()
{
    for (int i = 0; i < numVoices; ++i)
        voices[static_cast<size_t>(i)] = static_cast<OndrelVoice*>(synth.addVoice(new OndrelVoice(*this, parameterHandler, eventAggregator, i)));
    synth.addSound(new OndrelSound());

    for (int i = 0; i < numVoices; ++i)
    {
        auto& voice = getVoice(i);
        modulationLists.push_back(&voice.getModulationList());
        for (int j = 0; j < unison::maxSlaves; ++j)
            modulationLists.push_back(&voice.getSlave(j).getModulationList());
    }
    parameterHandler.setModulationLists(modulationLists);
}

void OndrelAudioProcessor::setClassicShape(int slot, int shape)
{
    for (int i = 0; i < numVoices; ++i)
        getVoice(i).setClassicShape(slot, shape);
}

int OndrelAudioProcessor::getClassicShape(int slot)
{
    return getFirstVoice().getClassicShape(slot);
}

void OndrelAudioProcessor::setFilterType(int type)
{
    for (int i = 0; i < numVoices; ++i)
        getVoice(i).setFilterType(type);
}

int OndrelAudioProcessor::getFilterType()
{
    return getFirstVoice().getFilterType();
}

void OndrelAudioProcessor::addModulation(int target, int source, float amount)
{
    for (auto* list : modulationLists)
        list->setModulation(target, source, amount);
    eventAggregator->sendEvent(ModulationChanged, 0);
}

void OndrelAudioProcessor::removeModulation(int target, int source)
{
    for (auto* list : modulationLists)
        list->removeModulation(target, source, false);
    eventAggregator->sendEvent(ModulationChanged, 0);
}

void OndrelAudioProcessor::addAuxModulation(int aux, int parameter)
{
    if (parameterHandler.addAuxModulation(aux, parameter))
        eventAggregator->sendEvent(ModulationChanged, 0);
}

void OndrelAudioProcessor::removeAuxModulation(int aux, int parameter)
{
    parameterHandler.removeModAuxMod(aux, parameter);
    eventAggregator->sendEvent(ModulationChanged, 0);
}

void OndrelAudioProcessor::setModulationAmount(int target, int source, float amount)
{
    if (!std::isfinite(amount))
        return;
    amount = juce::jlimit(-1.0f, 1.0f, amount);
    for (auto* list : modulationLists)
        if (list->hasModulation(target, source))
            list->setModulation(target, source, amount);
}

bool OndrelAudioProcessor::setAuxModulationAmount(int aux, int parameter, float amount)
{
    // The table keeps what it is given; an amount beyond the list's knobs is no amount.
    if (!std::isfinite(amount))
        return false;
    return parameterHandler.setAuxModulationAmount(aux, parameter, juce::jlimit(-1.0f, 1.0f, amount));
}

OndrelVoice& OndrelAudioProcessor::getVoice(int index)
{
    return *voices[static_cast<size_t>(juce::jlimit(0, numVoices - 1, index))];
}

void OndrelAudioProcessor::installParameterCallbacks()
{
    for (int k = 0; k < params::numEnvelopes; ++k)
        for (int index = params::env_attack(k); index <= params::env_curvyness(k); ++index)
            parameterHandler.setSetParamCallback(
                [this] {
                    // Only sounding voices need to hear of it: a new note reads fresh values.
                    for (int i = 0; i < numVoices; ++i)
                        if (getVoice(i).getEnvelope(0).isActive())
                            getVoice(i).markEnvelopeParametersDirty();
                },
                index);

    // A change from anywhere (editor, host automation, an aux controller) refreshes the effect
    // at the start of the next block; the effect itself never polls its parameters.
    for (int index = 0; index < kNumParameters; ++index)
        if (const auto effect = refreshedEffectOf(index))
            parameterHandler.setSetParamCallback([this, e = *effect] { effects.requestRefresh(e); }, index);

    for (int k = 0; k < params::numLfos; ++k)
        parameterHandler.setSetParamCallback(
            [this, k] { lfoRateValues[static_cast<size_t>(k)] = parameterHandler.getEffectiveValue(params::lfo_rate(k)); },
            params::lfo_rate(k));
}

void OndrelAudioProcessor::loadDefaultPatch()
{
    parameterHandler.clearValues();
    const auto* document = ondrel::resources::findResource("defaultPatch");
    // The build embeds it; without it the instance would start silent rather than broken.
    jassert(document != nullptr);
    // A new instance has told the host nothing yet: the values it reads are these.
    if (document != nullptr)
        applyDocument(document->data, document->size);
}

void OndrelAudioProcessor::readPlayingSettings()
{
    const double stored = settings.getDoubleValue(settings::velocity, settings::defaultVelocity);
    velocitySensitivity = std::isfinite(stored) ? static_cast<float>(juce::jlimit(0.0, 1.0, stored)) : 0.0f;
    synth.setMpeEnabled(settings.getIntValue(settings::mpe, settings::defaultMpe) != 0);
}

void OndrelAudioProcessor::setMpeSetting(bool enabled)
{
    synth.setMpeEnabled(enabled);
    settings.setValue(settings::mpe, enabled ? 1 : 0);
}

void OndrelAudioProcessor::readWaveTablePathsFromSettings()
{
    waveTables.setUserFolders(parseWaveTablePaths(settings.getValue(settings::waveTablePaths)));
}

juce::StringArray OndrelAudioProcessor::getCustomWaveTablePaths() const
{
    return waveTables.getUserFolders();
}

void OndrelAudioProcessor::setWaveTablePaths(const juce::StringArray& folders)
{
    waveTables.setUserFolders(folders);
    settings.setValue(settings::waveTablePaths, joinWaveTablePaths(folders));
}

std::vector<WaveTableFolder> OndrelAudioProcessor::getWaveTablePathsAndNames() const
{
    return ::getWaveTablePathsAndNames(waveTables.getUserFolders());
}

void OndrelAudioProcessor::setVelocity(float sensitivity)
{
    if (!std::isfinite(sensitivity))
        return;
    velocitySensitivity = juce::jlimit(0.0f, 1.0f, sensitivity);
    settings.setValue(settings::velocity, static_cast<double>(velocitySensitivity.load()));
}

// Every wavetable oscillator starts with the factory "init" expression. The cache keeps it for
// the process, so only the first instance computes it.
void OndrelAudioProcessor::loadDefaultWaveTables()
{
    const auto init = expressionWaveTableName(juce::String(*MirlScript::factoryExpression("init")));
    for (int k = 0; k < OscillatorWaveTables::numOscillators; ++k)
        changeWaveTableTo(k, init);
}

bool OndrelAudioProcessor::changeWaveTableTo(int oscillator, const juce::String& name)
{
    // Reading a file or computing an expression on the render would stall it for as long as
    // that takes: a render-thread caller (an audio listener, say) is refused.
    if (oscillator < 0 || oscillator >= OscillatorWaveTables::numOscillators || ScopedAudioThread::isCurrentThreadRendering())
        return false;
    setWaveTableLoadMessage(oscillator, {});
    const auto change = waveTables.changeWaveTableTo(oscillator, name);
    showWaveTableChange(oscillator, change);
    return change.changed && change.message.isEmpty();
}

void OndrelAudioProcessor::requestWaveTable(int oscillator, const juce::String& name)
{
    if (oscillator < 0 || oscillator >= OscillatorWaveTables::numOscillators || name.isEmpty())
        return;
    setWaveTableLoadMessage(oscillator, {});
    waveTables.requestWaveTable(oscillator, name);
}

void OndrelAudioProcessor::showWaveTableChange(int oscillator, const OscillatorWaveTables::Change& change)
{
    if (change.changed)
        eventAggregator->sendEvent(WaveTableChanged, oscillator);
    if (change.message.isNotEmpty())
        eventAggregator->setParameterDisplayText(change.message.toStdString());
}

void OndrelAudioProcessor::reportWaveTableChange(int oscillator, const OscillatorWaveTables::Change& change)
{
    setWaveTableLoadMessage(oscillator, change.message);
    showWaveTableChange(oscillator, change);
}

void OndrelAudioProcessor::setWaveTableLoadMessage(int oscillator, const juce::String& message)
{
    const std::lock_guard<std::mutex> lock(waveTableMessageLock);
    waveTableLoadMessages[static_cast<size_t>(oscillator)] = message;
}

juce::String OndrelAudioProcessor::getWaveTableLoadMessage(int oscillator) const
{
    if (oscillator < 0 || oscillator >= OscillatorWaveTables::numOscillators)
        return {};
    const std::lock_guard<std::mutex> lock(waveTableMessageLock);
    return waveTableLoadMessages[static_cast<size_t>(oscillator)];
}

void OndrelAudioProcessor::setWaveTableExpression(int oscillator, const juce::String& text)
{
    requestWaveTable(oscillator, expressionWaveTableName(text));
}

juce::String OndrelAudioProcessor::getStoredExpression(int oscillator) const
{
    // A requested expression is the oscillator's from the moment it is asked for, though its
    // table may still be being computed.
    const auto stored = getStoredWaveTableName(oscillator);
    if (kindOfWaveTableName(stored) == WaveTableNameKind::Expression)
        return waveTableNameBody(stored);
    return waveTables.getCurrentExpression(oscillator);
}

bool OndrelAudioProcessor::currentWaveTableIsExpression(int oscillator) const
{
    return kindOfWaveTableName(waveTables.getPlayingName(oscillator)) == WaveTableNameKind::Expression;
}

juce::String OndrelAudioProcessor::currentWaveTableAsExpression(int oscillator) const
{
    return waveTables.getPlayingName(oscillator).substring(expressionNameBase.length());
}

float OndrelAudioProcessor::getPlayedWaveTablePosition(int oscillator) const
{
    if (oscillator < 0 || oscillator >= OscillatorWaveTables::numOscillators)
        return -1.0f;
    return playedWaveTablePositions[static_cast<size_t>(oscillator)].load(std::memory_order_relaxed);
}

// The editor's wavetable display follows the voice that started last, as a player hears it.
void OndrelAudioProcessor::publishWaveTablePositions()
{
    static_assert(std::atomic<float>::is_always_lock_free, "the render publishes positions without a lock");
    const int number = lastStartedVoice;
    OndrelVoice* voice = number >= 0 && number < numVoices ? &getVoice(number) : nullptr;
    const bool sounding = voice != nullptr && voice->isVoiceActive();
    for (int k = 0; k < OscillatorWaveTables::numOscillators; ++k)
    {
        float position = -1.0f;
        if (sounding && parameterHandler.getOscillatorType(k) == OscillatorWrapper::WaveTable)
            position = voice->getOscillator(k).getWaveTableOscillator().getPlayedPosition();
        playedWaveTablePositions[static_cast<size_t>(k)].store(position, std::memory_order_relaxed);
    }
}

SplineToWaveTableGenerator& OndrelAudioProcessor::getSplineToWaveTableGenerator(int oscillator)
{
    return *splineGenerators[static_cast<size_t>(juce::jlimit(0, numOscillatorSplines - 1, oscillator))];
}

const WaveTableSlot* OndrelAudioProcessor::getWaveTableSlot(int oscillator) const
{
    if (oscillator < 0 || oscillator >= OscillatorWaveTables::numOscillators)
        return nullptr;
    return &waveTables.slot(oscillator);
}

const WaveTableSlot* OndrelAudioProcessor::getSplineTableSlot(int oscillator) const
{
    if (oscillator < 0 || oscillator >= numOscillatorSplines)
        return nullptr;
    return &splineGenerators[static_cast<size_t>(oscillator)]->slot();
}

void OndrelAudioProcessor::waitForWaveTables()
{
    waveTables.waitForRequests();
    for (int k = 0; k < numOscillatorSplines; ++k)
    {
        // The shapes' writers hold this lock, so the generators copy whole shapes.
        const juce::ScopedLock shapeLock(oscillatorSplines[static_cast<size_t>(k)].lock);
        splineGenerators[static_cast<size_t>(k)]->renderNow();
    }
    waveTables.waitForBandLimiting();
    // A table shared with another instance may be band-limited by that instance's thread.
    for (int k = 0; k < OscillatorWaveTables::numOscillators; ++k)
    {
        const auto playing = waveTables.slot(k).current();
        for (int waited = 0; playing.table != nullptr && !playing.table->hasBandLimitedLevels() && waited < 60000; ++waited)
            juce::Thread::sleep(1);
    }
}

bool OndrelAudioProcessor::loadOscillatorSplineDocument(int slot, const juce::String& document)
{
    if (slot < 0 || slot >= numOscillatorSplines)
        return false;
    OscillatorSpline& shape = oscillatorSplines[static_cast<size_t>(slot)];
    std::array<double, spline::shapeBlockSize> values {};
    if (!readSplineShapeDocument(document, values.data()))
        return false;
    // As a patch load: a save never copies half an array.
    const juce::ScopedLock writing(patchLock);
    const juce::ScopedLock shapeLock(shape.lock);
    shape.values = values;
    convertOscillatorShape(slot);
    return true;
}

void OndrelAudioProcessor::readOscillatorSplineValues(int slot, double* values)
{
    if (slot < 0 || slot >= numOscillatorSplines || values == nullptr)
        return;
    OscillatorSpline& shape = oscillatorSplines[static_cast<size_t>(slot)];
    const juce::ScopedLock shapeLock(shape.lock);
    std::copy(shape.values.begin(), shape.values.end(), values);
}

void OndrelAudioProcessor::setOscillatorSplineValues(int slot, const double* values)
{
    if (slot < 0 || slot >= numOscillatorSplines || values == nullptr)
        return;
    std::array<double, spline::shapeBlockSize> clamped {};
    std::copy_n(values, clamped.size(), clamped.begin());
    spline::clampShapeBlock(clamped.data());
    OscillatorSpline& shape = oscillatorSplines[static_cast<size_t>(slot)];
    const juce::ScopedLock writing(patchLock);
    const juce::ScopedLock shapeLock(shape.lock);
    shape.values = clamped;
    convertOscillatorShape(slot);
}

// The render never reads an oscillator's shape: it plays the table the shape's generator
// installs. Whoever writes the shape hands it over here, so the generator sleeps until a shape
// changes and the render neither asks nor waits. The generator follows the shape whatever type
// the oscillator plays, so switching to the spline type finds its table ready.
void OndrelAudioProcessor::convertOscillatorShape(int slot)
{
    OscillatorSpline& shape = oscillatorSplines[static_cast<size_t>(slot)];
    updateOsc4DataFromParams(shape.points.data(), shape.values.data(), &shape.shared);
    splineGenerators[static_cast<size_t>(slot)]->shapeChanged();
}

void OndrelAudioProcessor::setLfoShapeValues(int k, const double* values)
{
    if (k < 0 || k >= params::numLfos || values == nullptr)
        return;
    const juce::ScopedLock writing(patchLock);
    splineLfos[static_cast<size_t>(k)].loadShape(values);
}

void OndrelAudioProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    if (maximumBlockSize > 0)
    {
        const juce::ScopedLock lock(processingLock);
        preparedBlockSize = juce::jmin(maximumBlockSize, maxHostSamplesPerPiece);
        sizeBuffersForPieces();
    }
    if (sampleRate > 0 && std::isfinite(sampleRate))
    {
        const bool changed = sampleRate != context.hostRate.exchange(sampleRate);
        synth.setCurrentPlaybackSampleRate(context.voiceRate());
        if (changed)
            eventAggregator->sendEvent(SampleRateChanged, 0);
    }
    parameterHandler.enableSmoothing();
}

// What a piece renders into, and its parameter ramps and free-running LFO phases, sized for
// the pieces the host's blocks are cut into (its announced block size), no larger: every
// instance would otherwise carry buffers for blocks of 96000 samples.
void OndrelAudioProcessor::sizeBuffersForPieces()
{
    const int oversampled = hostSamplesPerPiece() * kOversampling;
    parameterHandler.prepareSmoothing(oversampled);
    sharedLfoState->ensureTableSize(oversampled);
    oversampledBuffer.setSize(2, oversampled);
    oversampledBuffer.clear();
}

int OndrelAudioProcessor::hostSamplesPerPiece() const
{
    // Ramps and the oversampled buffer are sized for this; a longer host block renders in
    // consecutive pieces.
    return juce::jlimit(1, maxHostSamplesPerPiece, preparedBlockSize);
}

void OndrelAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedTryLock processing(processingLock);
    if (!processing.isLocked())
    {
        // A load holds the engine: the host still gets a defined block, and the block's MIDI
        // plays at the start of the next one.
        keptMidi.keep(midi);
        buffer.clear();
        return;
    }

    const juce::ScopedNoDenormals noDenormals;
    const ScopedAudioThread renderThread;

    if (context.hostRate.load() < minimumSampleRate || buffer.getNumChannels() != 2)
    {
        buffer.clear();
        return;
    }

    // What other threads changed since the last block reaches the engine here, in order:
    // events first (a patch load, a sample-rate change), then parameter changes.
    eventAggregator->deliverAudioEvents();
    tuningTables.acquire();
    parameterHandler.applyPendingChanges();
    readPlayHead();
    refreshSplineLfos();
    playKeptMidi();

    const int total = buffer.getNumSamples();
    const int piece = hostSamplesPerPiece();
    lastRenderStats = {};
    for (int start = 0; start < total; start += piece)
    {
        const int length = juce::jmin(piece, total - start);
        renderPiece(buffer, midi, start, length, start + length >= total);
    }
    updateMeters(buffer);
    publishLfoPositions();
}

void OndrelAudioProcessor::publishLfoPositions()
{
    const OndrelVoice* voice = synth.getOndrelVoice(lastStartedVoice.load());
    const bool sounding = voice != nullptr && voice->isVoiceActive();
    for (int k = 0; k < params::numLfos; ++k)
    {
        const auto lfo = static_cast<size_t>(k);
        float position = -1.0f;
        if (sounding && sharedLfoState->active[lfo])
        {
            const auto& lfos = voice->getSplineLfos();
            const bool freeRunning = sharedLfoState->isFreeRunning(k);
            // A one-shot that has played stays at its end; a looping phase is wrapped.
            if (!freeRunning && lfos.isFinished(k))
                position = 1.0f;
            else
            {
                const double phase = freeRunning ? sharedLfoState->phase[lfo] : lfos.getPhase(k);
                position = static_cast<float>(phase - std::floor(phase));
            }
        }
        lfoPositions[lfo].store(position, std::memory_order_relaxed);
    }
}

void OndrelAudioProcessor::playKeptMidi()
{
    if (keptMidi.isEmpty())
        return;
    // A stretch of no samples renders nothing and dispatches every event it holds: the kept
    // messages go to the voices before this block's own, as if they had come at its start.
    synth.renderNextBlock(oversampledBuffer, MidiStretch { keptMidi.events(), 0, 0, kOversampling, true });
    keptMidi.clear();
}

void OndrelAudioProcessor::readPlayHead()
{
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;
    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return;

    // A host that reports nonsense leaves the tempo alone.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite(*bpm) && *bpm > 0.0)
        context.bpm = *bpm;

    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite(*ppq))
    {
        if (*ppq < context.ppqPosition.load())
            eventAggregator->sendEvent(TransportJumpedBack, 0);
        context.ppqPosition = *ppq;
    }
    context.playing = position->getIsPlaying();
}

void OndrelAudioProcessor::refreshSplineLfos()
{
    const auto active = getActiveSplineEnvelopes();
    for (int k = 0; k < params::numLfos; ++k)
    {
        const auto lfo = static_cast<size_t>(k);
        // An LFO nobody uses keeps its changed mark until a slot uses it.
        if (active[lfo])
            splineLfos[lfo].refreshIfChanged(context.voiceRate());
        sharedLfoState->active[lfo] = active[lfo];
        sharedLfoState->mode[lfo] = splineLfos[lfo].getCycleMode();
    }
}

const float* OndrelAudioProcessor::getSplineLfoTable(int k, int& length) const
{
    const SplineEnvelope& envelope = splineLfos[static_cast<size_t>(k)].getEnvelope();
    length = envelope.getTableLength();
    return length > 0 ? envelope.getTable() : nullptr;
}

const float* OndrelAudioProcessor::getFreeRunningLfoPhases(int k) const
{
    return sharedLfoState->isFreeRunning(k) ? sharedLfoState->phases[static_cast<size_t>(k)].data() : nullptr;
}

void OndrelAudioProcessor::renderPiece(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int start, int numSamples, bool lastPiece)
{
    pieceStartPpq = context.ppqPosition.load() + start / context.hostRate.load() * context.tempo() / 60.0;

    const int oversampledLength = numSamples * kOversampling;
    for (int channel = 0; channel < 2; ++channel)
    {
        buffer.clear(channel, start, numSamples);
        // Only voices and the decimation filter write it: after a skipped piece it is clear.
        if (oversampledHoldsSound)
            oversampledBuffer.clear(channel, 0, oversampledLength);
    }

    ++lastRenderStats.piecesRendered;
    lastRenderStats.lastOversampledLength = oversampledLength;

    parameterHandler.smoothParameters(oversampledLength);
    synth.renderNextBlock(oversampledBuffer, MidiStretch { midi, start, numSamples, kOversampling, lastPiece });
    publishWaveTablePositions();
    runRefreshCallbacks();
    parameterHandler.commitSmoothedParameters();
    const bool voicesSounded = synth.voicesSoundedInLastBlock();
    oversampledHoldsSound = voicesSounded;
    // Read after the voices: the mod wheel arrives with the MIDI of this piece, and an effect
    // it drives re-reads its settings now, so they must already hold the wheel's move.
    effectSettings = readEffectSettings(parameterHandler);

    if (skippingSilence && !voicesSounded && effectSettings == settingsWhileSkipping)
    {
        effects.skip(numSamples, effectSettings, context.tempo());
        ++lastRenderStats.piecesSkipped;
        return;
    }
    skippingSilence = false;

    // The decimation filter runs in place.
    oversampledHoldsSound = true;
    decimateInto(buffer, start, numSamples);
    float* left = buffer.getWritePointer(0, start);
    float* right = buffer.getWritePointer(1, start);
    effects.process(left, right, numSamples, effectSettings, context.tempo());

    // Whatever went wrong before, the host gets silence rather than a sample that is no
    // number; the decimation filters would hold such a sample in their state for good.
    if (dsp::silenceNonFinite(left, numSamples) + dsp::silenceNonFinite(right, numSamples) > 0)
        for (auto& filter : decimationFilters)
            filter.reset();
    followSilence(buffer, start, numSamples, voicesSounded);
}

// Counts how long the output has been silent (below -120 dBFS) with no voice sounding; once
// that is longer than anything can stay in the effects unheard, the decimation filter and the
// effects are zeroed, as a long silence would leave them, and later pieces are skipped until a
// voice sounds or an effect setting changes. Only the output and whether voices added anything
// count, so it holds however a voice ends.
void OndrelAudioProcessor::followSilence(const juce::AudioBuffer<float>& buffer, int start, int numSamples, bool voicesSounded)
{
    constexpr float silentLevel = 1.0e-6f; // -120 dBFS
    bool silent = !voicesSounded;
    for (int channel = 0; channel < 2 && silent; ++channel)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax(buffer.getReadPointer(channel, start), numSamples);
        silent = range.getStart() > -silentLevel && range.getEnd() < silentLevel;
    }
    if (!silent)
    {
        silentSamples = 0;
        return;
    }
    silentSamples = juce::jmin(silentSamples + numSamples, std::numeric_limits<int>::max() / 2);
    if (!skipsSilence.load(std::memory_order_relaxed) || silentSamples < effects.tailSamples())
        return;

    for (auto& filter : decimationFilters)
        filter.reset();
    effects.silence();
    skippingSilence = true;
    settingsWhileSkipping = effectSettings;
    silentSamples = 0;
}

void OndrelAudioProcessor::decimateInto(juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const double oversampledRate = context.voiceRate();
    const float gain = outputGain;

    // A design for another rate would let aliasing through, so follow every rate change.
    for (auto& filter : decimationFilters)
        if (filter.getDesignRate() != oversampledRate)
            filter.design(oversampledRate, decimationCutoffHz);
    ButterworthLowPass::processPair(decimationFilters[0], oversampledBuffer.getWritePointer(0), decimationFilters[1],
                                    oversampledBuffer.getWritePointer(1), numSamples * kOversampling);

    for (int channel = 0; channel < 2; ++channel)
    {
        const float* oversampled = oversampledBuffer.getReadPointer(channel);
        float* output = buffer.getWritePointer(channel, start);
        for (int i = 0; i < numSamples; ++i)
        {
            const float* frame = oversampled + i * kOversampling;
            output[i] = 0.25f * (frame[0] + frame[1] + frame[2] + frame[3]) * gain;
        }
    }
}

void OndrelAudioProcessor::runRefreshCallbacks()
{
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    if (now - lastRefreshMs < refreshIntervalMs)
        return;
    lastRefreshMs = now;

    const juce::ScopedTryLock lock(refreshLock);
    if (!lock.isLocked())
        return;
    for (auto& callback : refreshCallbacks)
        if (callback)
            callback();
}

void OndrelAudioProcessor::updateMeters(const juce::AudioBuffer<float>& buffer)
{
    const bool reset = meterResetRequested.exchange(false);
    for (int channel = 0; channel < 2; ++channel)
    {
        if (buffer.hasBeenCleared())
            continue;
        const auto range = buffer.findMinMax(channel, 0, buffer.getNumSamples());
        const float peak = juce::jmax(std::abs(range.getStart()), std::abs(range.getEnd()));
        auto& meter = meters[static_cast<size_t>(channel)];
        if (reset || peak > meter)
            meter = peak;
    }
}

void OndrelAudioProcessor::setRefreshCallback(int slot, std::function<void()> callback)
{
    if (slot < 0 || slot >= numRefreshCallbacks)
        return;
    const juce::ScopedLock lock(refreshLock);
    refreshCallbacks[static_cast<size_t>(slot)] = std::move(callback);
}

void OndrelAudioProcessor::clearRefreshCallbacks()
{
    const juce::ScopedLock lock(refreshLock);
    for (auto& callback : refreshCallbacks)
        callback = nullptr;
}

float OndrelAudioProcessor::getParameter(int index)
{
    return parameterHandler.getHostValue(index);
}

void OndrelAudioProcessor::setParameter(int index, float value)
{
    parameterHandler.setParam(index, value);
}

void OndrelAudioProcessor::deliverMessageThreadChanges()
{
    parameterHandler.takeMessageThreadChanges([this](int index) { eventAggregator->sendEvent(ParameterChanged, index); });
    eventAggregator->deliverMessageEvents();
    tellHostOfAnnouncedValues();
    // Tables replaced since the last call that no voice holds any more.
    waveTables.releaseRetiredTables();
}

const juce::String OndrelAudioProcessor::getParameterName(int index)
{
    return parameterName(index);
}

juce::String OndrelAudioProcessor::getParameterName(int index, int maximumLength)
{
    return getParameterName(index).substring(0, maximumLength);
}

const juce::String OndrelAudioProcessor::getParameterText(int index)
{
    return parameterText(index, getParameter(index));
}

juce::String OndrelAudioProcessor::getParameterText(int index, int maximumLength)
{
    return getParameterText(index).substring(0, maximumLength);
}

std::array<bool, params::numLfos> OndrelAudioProcessor::getActiveSplineEnvelopes()
{
    if (activeLfosDirty.exchange(false))
        for (int k = 0; k < params::numLfos; ++k)
            activeLfos[static_cast<size_t>(k)] = getFirstVoice().getModulationList().isSourceUsed(modulation::lfoSource(k));
    return activeLfos;
}

void OndrelAudioProcessor::receiveEvent(EventType type, int)
{
    if (type == ModulationChanged || type == PatchLoaded || type == SampleRateChanged)
        activeLfosDirty = true;
    if (type == PatchLoaded)
        effects.requestRefreshAll();
    if (type == PatchLoaded || type == SampleRateChanged)
        for (auto& lfo : splineLfos)
            lfo.markChanged();
    if (type == SampleRateChanged)
    {
        // Events reach the processor on the render thread between blocks, so the effects can
        // be rebuilt here; their rings are cleared so nothing recorded at the old rate replays.
        effects.prepare(context.hostRate.load());
        // Filters, DC blockers and envelopes were set up for the old rate.
        for (int i = 0; i < numVoices; ++i)
            getVoice(i).onSampleRateOrOverSamplingChange();
    }
}

// ---------------------------------------------------------------------------------------------
// Tuning

double OndrelAudioProcessor::noteFrequency(int note) const
{
    const auto& table = tuningTables.current();
    const auto key = static_cast<size_t>(note & 127);
    return table.standard ? freqtab()[key] : table.hz[key];
}

bool OndrelAudioProcessor::isNoteMapped(int note) const
{
    const auto& table = tuningTables.current();
    return table.standard || table.mapped[static_cast<size_t>(note & 127)];
}

void OndrelAudioProcessor::installTuning(std::optional<tuning::Tuning> newTuning)
{
    tuningTables.publish(newTuning ? newTuning->table : tuning::TuningTable {});
    const juce::ScopedLock lock(tuningLock);
    loadedTuning = std::move(newTuning);
}

std::string OndrelAudioProcessor::setTuning(const std::string& scaleText, const std::optional<std::string>& keymapText,
                                            const std::string& scaleName, const std::string& keymapName)
{
    auto made = tuning::makeTuning(scaleText, keymapText, scaleName, keymapName);
    if (!made.tuning)
        return made.error;
    eventAggregator->setParameterDisplayText("tuning: " + made.tuning->describe());
    // The tuning is part of the patch: a save copies it whole with the rest.
    const juce::ScopedLock writing(patchLock);
    installTuning(std::move(made.tuning));
    return {};
}

std::string OndrelAudioProcessor::loadTuningFiles(const juce::File& scale, const juce::File& keymap)
{
    std::string error;
    const auto scaleText = tuning::readTuningFile(scale, error);
    if (!scaleText)
        return "scale " + error;
    std::optional<std::string> keymapText;
    if (keymap != juce::File())
    {
        const auto read = tuning::readTuningFile(keymap, error);
        if (!read)
            return "keyboard mapping " + error;
        keymapText = read;
    }
    return setTuning(*scaleText, keymapText, scale.getFileName().toStdString(), keymap.getFileName().toStdString());
}

std::string OndrelAudioProcessor::loadKeyboardMapping(const juce::File& keymap)
{
    std::string error;
    const auto keymapText = tuning::readTuningFile(keymap, error);
    if (!keymapText)
        return "keyboard mapping " + error;
    // The scale playing now and the new mapping: no patch load comes between.
    const juce::ScopedLock writing(patchLock);
    const auto current = getTuning();
    if (current)
        return setTuning(current->scaleText, keymapText, current->scaleName, keymap.getFileName().toStdString());
    return setTuning(tuning::equalTemperamentScaleText(), keymapText, "12-tone equal temperament", keymap.getFileName().toStdString());
}

void OndrelAudioProcessor::useStandardTuning()
{
    {
        const juce::ScopedLock writing(patchLock);
        installTuning(std::nullopt);
    }
    eventAggregator->setParameterDisplayText("tuning: 12-tone equal temperament");
}

std::optional<tuning::Tuning> OndrelAudioProcessor::getTuning() const
{
    const juce::ScopedLock lock(tuningLock);
    return loadedTuning;
}

juce::String OndrelAudioProcessor::getTuningDescription() const
{
    const auto current = getTuning();
    return current ? juce::String::fromUTF8(current->describe().c_str()) : juce::String("12-tone equal temperament");
}
