/*
 * The voice of the synthesiser: a master voice owns the parts of a note (note sources, spline
 * LFOs, filter, glide path, right buffer) and builds unison copies that share those parts and its
 * envelopes by reference, each with its own oscillators and modulation list. startNote either
 * starts everything afresh or, while envelope 0 still sounds, changes the note legato, and the
 * master then starts the copies the unison setting calls for. A piece renders in stages that must
 * run in order: beginPiece or renderBeforeFilter fills the envelopes, note sources, LFOs and
 * glide, renders the slots and copies into the left and right buffers and plans the filter;
 * filterJobs hands the filter work out; shapePiece applies the amplitude envelope; dcJobs hands
 * out the DC removal; endPiece or addPiece mixes into the output. renderNextBlock and renderMaster
 * run every stage for one voice.
 */
#include "engine/OndrelVoice.h"

#include "dsp/BlockMix.h"
#include "engine/Glide.h"
#include "engine/PitchWheel.h"
#include "engine/EngineContext.h"
#include "engine/VoiceHost.h"
#include "oscillators/SyncTopology.h"
#include "parameters/LFOHelper.h"
#include "parameters/ModulationTypes.h"
#include "parameters/ParameterHandler.h"

#include <cmath>

namespace
{
// Velocity 100 of 127: the level of every note when velocity sensitivity is off.
constexpr float insensitiveLevel = 0.78740156f;

// Beats per cycle of LFO k at the current tempo: what a host-synced LFO is placed by.
double splineLfoBeatsPerCycle(const VoiceHost& host, int k)
{
    // A free rate turns into beats per cycle as beats per second over cycles per second: at 120
    // bpm and 1 Hz, 2 / 1 = 2 beats.
    const double value = host.getLfoRateValue(k);
    const double bpm = host.getEngineContext().tempo();
    if (host.isLfoFreeRate(k))
        return (bpm / 60.0) / LFOHelper::freeRateInHz(value);
    return LFOHelper::instance().syncSpeedForValue(value, bpm).beatsPerCycle();
}
} // namespace

// The master constructor: it owns the NoteParts that the reference members point into, and every
// copy binds the same references to it.
OndrelVoice::OndrelVoice(VoiceHost& voiceHost, ParameterHandler& parameterHandler, std::shared_ptr<EventAggregator> aggregator, int number)
    : EventListener(EventThread::audio), host(voiceHost), parameters(parameterHandler), eventAggregator(std::move(aggregator)),
      voiceNumber(number), master(nullptr), slaveIndex(-1), ownNoteParts(std::make_unique<NoteParts>()),
      noteParts(*ownNoteParts), noteSources(noteParts.noteSources), splineLfos(noteParts.splineLfos),
      lfoIncrements(noteParts.lfoIncrements), lfoActive(noteParts.lfoActive), filter(noteParts.filter),
      glidePath(noteParts.glidePath), rightBuffer(noteParts.rightBuffer)
{
    // The envelopes are shared pointers: a copy's constructor copies the array, so master and
    // copies drive the same envelope objects.
    for (int e = 0; e < numEnvelopes; ++e)
        envelopes[static_cast<size_t>(e)] = std::make_shared<AHDSREnvelope>(parameters, e, voiceRate());
    // The copies are built before the master connects, and each one connects itself in its own
    // constructor.
    for (int j = 0; j < unison::maxSlaves; ++j)
        slaves.push_back(std::unique_ptr<OndrelVoice>(new OndrelVoice(*this, number + 100 * j, j)));
    connect();
    // Runs after the copies exist, because reset also resets every copy.
    reset();
}

// A copy creates no envelopes and no NoteParts of its own and is not reset here; its pitch and
// level come from its master when a note starts.
OndrelVoice::OndrelVoice(OndrelVoice& owner, int number, int slave)
    : EventListener(EventThread::audio), host(owner.host), parameters(owner.parameters), eventAggregator(owner.eventAggregator),
      voiceNumber(number), master(&owner), slaveIndex(slave), envelopes(owner.envelopes), noteParts(owner.noteParts),
      noteSources(noteParts.noteSources), splineLfos(noteParts.splineLfos), lfoIncrements(noteParts.lfoIncrements),
      lfoActive(noteParts.lfoActive), filter(noteParts.filter), glidePath(noteParts.glidePath), rightBuffer(noteParts.rightBuffer)
{
    connect();
}

// Each copy gets its own modulation list and oscillators. Only the master listens for the
// transport jumping back, because the spline LFOs live in the shared NoteParts, so one resync
// serves every copy.
void OndrelVoice::connect()
{
    modulationList.setOwner(this, &parameters, eventAggregator);
    createOscillators();
    setDebugName("voice " + std::to_string(voiceNumber));
    listenTo(eventAggregator, PatchLoaded);
    listenTo(eventAggregator, ModulationChanged);
    listenTo(eventAggregator, OversamplingChanged);
    if (isMaster())
        listenTo(eventAggregator, TransportJumpedBack);
}

OndrelVoice::~OndrelVoice() = default;

double OndrelVoice::voiceRate() const
{
    return host.getEngineContext().voiceRate();
}

void OndrelVoice::createOscillators()
{
    for (int k = 0; k < numSlots; ++k)
    {
        auto oscillator = std::make_unique<OscillatorWrapper>(k, parameters, modulationList);
        oscillator->setWaveTableSources(host.getWaveTableSlot(k), host.getSplineTableSlot(k));
        oscillator->setVoiceRate(voiceRate());
        oscillators[static_cast<size_t>(k)] = std::move(oscillator);
    }
    // The sync lists are wired in a chain: slot 0 is given syncA, slot 1 syncA and syncB, slot 2
    // syncC, which renderSlots merges from the others just before slot 2 renders.
    oscillators[0]->setSyncLists(nullptr, &syncA);
    oscillators[1]->setSyncLists(&syncA, &syncB);
    oscillators[2]->setSyncLists(&syncC, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Notes

void OndrelVoice::startNote(int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel)
{
    // A copy takes its pitch, level and bend from the master, which has set them before its loop
    // below calls this.
    if (!isMaster())
    {
        currentIncrement = master->currentIncrement;
        targetIncrement = master->targetIncrement;
        currentNote = master->currentNote;
        noteLevel = master->noteLevel;
        bendFactor = master->bendFactor;
        noteStarted = true;
        return;
    }

    // Taken before either path, so a pending MPE start is used up by this note whichever path it
    // takes.
    const NoteStart start = takeNoteStart(note, velocity);
    // The legato path: currentIncrement is left as it is, so only the target moves and the render
    // glides towards it; envelopes that are releasing attack again.
    if (envelopes[0]->isActive())
    {
        // Still sounding: a legato change of note glides from where the pitch is now.
        noteSources.moveTo(start.expression);
        currentNote = note;
        targetIncrement = host.noteFrequency(note) / voiceRate();
        for (int e = 0; e < numEnvelopes; ++e)
            if (envelopeInUse[static_cast<size_t>(e)])
                envelopes[static_cast<size_t>(e)]->reAttackIfReleasing();
    }
    else
    {
        // The fresh path: envelope usage must be current before startEnvelopes, which resets only
        // the envelopes in use.
        if (envelopeUsageDirty)
            refreshEnvelopeUsage();
        startEnvelopes();
        noteSources.start(start.expression);
        const float sensitivity = host.getVelocitySensitivity();
        const float s2 = sensitivity * sensitivity;
        // Velocity sensitivity is squared before blending: sensitivity 0.5 gives 0.25, so velocity
        // 1.0 plays at 0.25 + 0.75 × 0.787 ≈ 0.84.
        noteLevel = s2 * velocity + (1.0f - s2) * insensitiveLevel;
        currentNote = note;
        // The increment is cycles per sample at the oversampled rate: 440 Hz at 96000 Hz gives
        // about 0.00458. Setting both ends means a fresh note never glides.
        currentIncrement = targetIncrement = host.noteFrequency(note) / voiceRate();
        resetOscillators();
        // Every copy is reset, also those the current unison count leaves silent.
        for (auto& slave : slaves)
        {
            slave->currentIncrement = currentIncrement;
            slave->resetOscillators();
        }
        startSplineLfos();
    }

    // An MPE note brings its own bend; any other note takes the bend from the pitch wheel value it
    // was started with.
    if (start.hasOwnBend)
        setBendSemitones(start.bendSemitones);
    else
        pitchWheelMoved(pitchWheel);
    noteStarted = true;

    host.setLastStartedVoice(voiceNumber);
    updateUnison();
    // Copies within the unison count start the note; the rest only take the master's pitch and
    // level so they stay in step without sounding.
    for (int j = 0; j < unison::maxSlaves; ++j)
    {
        auto& slave = *slaves[static_cast<size_t>(j)];
        if (j < unisonCount - 1)
        {
            slave.startNote(note, velocity, sound, pitchWheel);
        }
        else
        {
            slave.currentIncrement = currentIncrement;
            slave.targetIncrement = targetIncrement;
            slave.currentNote = currentNote;
            slave.noteLevel = noteLevel;
        }
    }
}

// Stores what the next startNote uses instead of its own velocity and key; a missing bend means
// the pitch wheel applies.
void OndrelVoice::prepareNoteStart(const NoteExpression& expression, std::optional<double> bendSemitones)
{
    pending.expression = expression;
    pending.hasOwnBend = bendSemitones.has_value();
    pending.bendSemitones = bendSemitones.value_or(0.0);
    hasPendingStart = true;
}

// Without a pending start, the key is the note over 127: note 64 gives about 0.504. The pending
// start is cleared in both cases, so it serves exactly one note.
OndrelVoice::NoteStart OndrelVoice::takeNoteStart(int note, float velocity)
{
    NoteStart start;
    if (hasPendingStart)
    {
        start = pending;
    }
    else
    {
        start.expression.velocity = velocity;
        start.expression.key = static_cast<float>(note & 127) / 127.0f;
    }
    hasPendingStart = false;
    // A note starts unreleased, also when it takes over a sounding voice.
    start.expression.releaseVelocity = 0.0f;
    return start;
}

void OndrelVoice::stopNote(float velocity, bool allowTailOff)
{
    // Only the master forwards, and only to the copies the unison count makes sound.
    auto forwardToSlaves = [&] {
        if (isMaster())
            for (int j = 0; j < unisonCount - 1; ++j)
                slaves[static_cast<size_t>(j)]->stopNote(velocity, allowTailOff);
    };

    // The legato flag is consumed by one stop and then cleared.
    if (legato)
    {
        // The framework stops a sounding voice before restarting it; in legato that stop is void.
        legato = false;
        forwardToSlaves();
        return;
    }

    if (!allowTailOff)
    {
        // A hard stop (a stolen voice, a note-mode change, all sound off) ends the note
        // now. An envelope left sounding would make the voice's next note a legato change:
        // its velocity ignored, its oscillators not restarted, its pitch gliding from here.
        stopAtOnce();
        forwardToSlaves();
        return;
    }

    // Only the master releases, because the envelopes are shared: a release from each copy would
    // speed the same releasing envelope up again and again.
    if (envelopes[0]->isActive())
    {
        if (isMaster())
            releaseEnvelopes();
    }
    else if (currentNote != -1 && !noteStarted && tailHasDecayed())
    {
        currentNote = -1;
        if (isMaster())
            clearCurrentNote();
    }

    forwardToSlaves();
}

void OndrelVoice::pitchWheelMoved(int value)
{
    // The range is the choice index plus one semitone: index 1 bends up to 2 semitones.
    const int range = choiceIndex(parameters.getEffectiveValue(params::pitch_bend_range)) + 1;
    setBendSemitones(range * pitchWheelPosition(value));
}

void OndrelVoice::setBendSemitones(double semitones)
{
    // A factor of 2^(semitones/12), exactly 1 for no bend: 2 semitones gives about 1.1225. Every
    // copy takes the same factor.
    bendFactor = semitones == 0.0 ? 1.0 : std::pow(2.0, semitones / 12.0);
    for (auto& slave : slaves)
        slave->bendFactor = bendFactor;
}

void OndrelVoice::refreshEnvelopeUsage()
{
    // Envelope 0 is always kept, since shapePiece uses it as the amplitude; the others run only
    // when some modulation reads them.
    envelopeInUse[0] = true;
    for (int e = 1; e < numEnvelopes; ++e)
        envelopeInUse[static_cast<size_t>(e)] = modulationList.isSourceUsed(modulation::envelopeSource(e));
    envelopeUsageDirty = false;
}

void OndrelVoice::startEnvelopes()
{
    // Envelopes not in use are neither reset here nor prepared in the render.
    for (int e = 0; e < numEnvelopes; ++e)
        if (envelopeInUse[static_cast<size_t>(e)])
            envelopes[static_cast<size_t>(e)]->reset();
}

void OndrelVoice::releaseEnvelopes()
{
    // release() also speeds up an envelope that is already releasing.
    for (int e = 0; e < numEnvelopes; ++e)
        if (envelopeInUse[static_cast<size_t>(e)])
            envelopes[static_cast<size_t>(e)]->release();
}

void OndrelVoice::stopAtOnce()
{
    // Clears the note on the master and copies; the envelopes, DC state and framework note are the
    // master's, so only it clears them.
    currentNote = -1;
    if (isMaster())
    {
        clearCurrentNote();
        forceNoteOff();
        // Silent at once, the DC removal included, so that the voice's next note starts
        // from silence.
        dcLeft.reset();
        dcRight.reset();
    }
    noteStarted = false;
    // Setting the target to the current increment ends any glide in progress.
    targetIncrement = currentIncrement;
    gliding = false;
}

void OndrelVoice::forceNoteOff()
{
    for (int e = 0; e < numEnvelopes; ++e)
        if (envelopeInUse[static_cast<size_t>(e)])
            envelopes[static_cast<size_t>(e)]->forceOff();
}

void OndrelVoice::resetOscillators()
{
    // The copy index is handed to each oscillator, so copies can start differently from the
    // master.
    for (auto& oscillator : oscillators)
        oscillator->resetForNoteStart(slaveIndex, static_cast<float>(currentIncrement));
    // The sync lists are emptied so no event from the last note reaches the new one.
    syncA.clear();
    syncB.clear();
    syncC.clear();
}

void OndrelVoice::reset()
{
    // Resets the copies too, with unison detune back to 1.
    legato = false;
    currentNote = -1;
    noteLevel = 0.0f;
    bendFactor = 1.0;
    unisonDetune = 1.0;
    for (auto& slave : slaves)
        slave->reset();
}

void OndrelVoice::onSampleRateOrOverSamplingChange()
{
    // A rate change silences every in-use envelope at once and recurses into the copies, which
    // share those envelopes.
    for (auto& envelope : envelopes)
        envelope->setVoiceRate(voiceRate());
    forceNoteOff();
    filter.onSampleRateChange();
    for (auto& oscillator : oscillators)
    {
        oscillator->onSampleRateOrOverSamplingChange();
        oscillator->setVoiceRate(voiceRate());
    }
    for (auto& slave : slaves)
        slave->onSampleRateOrOverSamplingChange();
}

void OndrelVoice::receiveEvent(EventType type, int)
{
    switch (type)
    {
        case PatchLoaded:
            // Every copy marks its envelope usage stale, since each has its own modulation list;
            // envelope parameters and LFO modes live with the shared parts, so only the master
            // updates them.
            envelopeUsageDirty = true;
            if (isMaster())
            {
                envelopeParametersDirty = true;
                copySplineLfoModes();
            }
            break;
        case ModulationChanged:
            envelopeUsageDirty = true;
            if (isMaster())
                copySplineLfoModes();
            break;
        case TransportJumpedBack:
            splineLfos.resyncToHost();
            break;
        case OversamplingChanged:
            onSampleRateOrOverSamplingChange();
            break;
        default:
            break;
    }
}

const float* OndrelVoice::getModulationSourceBuffer(int source)
{
    using namespace modulation;
    // The source numbers fall into consecutive ranges: LFOs, then envelopes, then oscillator
    // slots, each range indexed from its first source.
    if (source >= Lfo1 && source < Envelope1)
        return getSplineLfos().getOutput(source - Lfo1);
    if (source >= Envelope1 && source < Oscillator1)
        return envelopes[static_cast<size_t>(source - Envelope1)]->getPreparedSamples();
    if (source >= Oscillator1 && source < Oscillator1 + numSlots)
        return oscillators[static_cast<size_t>(source - Oscillator1)]->getSourceCopy();
    // Unison copies play the same note: they read the master's signals, which also lets them
    // share the master's matrix sums (ModulationList::getSourceKey).
    if (isPerNoteSource(source))
        return getNoteSources().buffer(source);
    return nullptr;
}

void OndrelVoice::setFilterType(int type)
{
    filter.setType(type);
}

void OndrelVoice::setClassicShape(int slot, int shape)
{
    if (slot < 0 || slot >= numSlots)
        return;
    oscillators[static_cast<size_t>(slot)]->setClassicShape(shape);
    for (auto& slave : slaves)
        slave->setClassicShape(slot, shape);
}

int OndrelVoice::getClassicShape(int slot) const
{
    return slot >= 0 && slot < numSlots ? oscillators[static_cast<size_t>(slot)]->getClassicOscillator().getShape() : 0;
}

// ---------------------------------------------------------------------------------------------
// Rendering

void OndrelVoice::renderNextBlock(juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // When a copy is rendered directly, the master reads the slot settings first, since
    // renderSlots takes them from it.
    if (!isMaster())
    {
        // The synthesiser renders masters only; a slave on its own plays into the left channel.
        master->readSlotSettings();
        renderSlave(buffer.getWritePointer(0, startSample), numSamples);
        return;
    }
    // Stages run inline for this one voice: at most two filter jobs and two DC jobs, one per
    // channel.
    if (beginPiece(startSample, numSamples))
    {
        FilterLaneJob filters[2];
        dsp::filterInLanes(filters, filterJobs(filters), numSamples);
        shapePiece(numSamples);
        dsp::DcRemovalJob dc[2];
        dsp::removeDcFromBlocks(dc, dcJobs(dc), numSamples);
    }
    endPiece(buffer, startSample, numSamples);
}

void OndrelVoice::processReplacing(float** outputs, int n)
{
    if (isMaster())
        renderMaster(outputs, n);
    else
        renderSlave(outputs[0], n);
}

bool OndrelVoice::beginPiece(int startSample, int n)
{
    // The start and length are kept for fillSplineLfoSignals, which places the LFOs by
    // lastRenderStart.
    lastRenderStart = startSample;
    lastRenderLength = n;
    lastSmoothingPosition = parameters.getSmoothingPosition();
    ++renderCount;
    return renderBeforeFilter(n);
}

int OndrelVoice::filterJobs(FilterLaneJob* jobs)
{
    // No filter work when nothing renders, or when the piece only rings out the DC removal's tail
    // from silence.
    if (!pieceRenders || pieceRingsOut)
        return 0;
    // One job for a mono piece, two for a stereo one; the right buffer is passed only when the
    // piece is stereo.
    return filter.jobs(leftBuffer.data(), pieceStereo ? rightBuffer.data() : nullptr, jobs);
}

int OndrelVoice::dcJobs(dsp::DcRemovalJob* jobs)
{
    // The DC coefficient is recomputed only when the voice rate differs from the one it was
    // computed for.
    if (!pieceRenders)
        return 0;
    // Follows any rate change without waiting for an event to announce it.
    if (const double rate = voiceRate(); dcCoefficientRate != rate)
    {
        dcCoefficient = DcBlocker::coefficientFor(rate);
        dcCoefficientRate = rate;
    }
    jobs[0] = dcLeft.job(leftBuffer.data(), dcCoefficient);
    if (!pieceStereo)
        return 1;
    jobs[1] = dcRight.job(rightBuffer.data(), dcCoefficient);
    return 2;
}

void OndrelVoice::endPiece(juce::AudioBuffer<float>& buffer, int startSample, int n)
{
    if (pieceRenders)
    {
        // The piece is added to both output channels; addPiece decides what goes to the right one.
        float* outputs[2] = { buffer.getWritePointer(0, startSample), buffer.getWritePointer(1, startSample) };
        addPiece(outputs, n);
    }
    // Cleared after every piece, so the next stage sequence starts from renderBeforeFilter again.
    pieceRenders = false;

    if (!envelopes[0]->isActive() && !noteStarted)
    {
        // The note is over: the voice may take a new one, which continues the DC removal's
        // tail from where it is. Until then the tail rings out here, and only once it has,
        // the voice stops rendering.
        if (getCurrentlyPlayingNote() != -1)
            clearCurrentNote();
        // The DC state is reset and the note number cleared only once the tail is quiet, which
        // stops renderBeforeFilter from ringing out again.
        if (tailHasDecayed())
        {
            dcLeft.reset();
            dcRight.reset();
            currentNote = -1;
        }
    }
}

bool OndrelVoice::tailHasDecayed() const
{
    // Below -100 dBFS the last sample of the tail is no step; a state that is not a number
    // (nothing should make one) rings no more either.
    constexpr double silent = 1e-5;
    // Written as not at least 1e-5, so a NaN state also counts as quiet; the right channel counts
    // only when the last piece was stereo.
    const auto quiet = [](double y) { return !(std::abs(y) >= silent) || !std::isfinite(y); };
    return quiet(dcLeft.lowPassed) && (!pieceStereo || quiet(dcRight.lowPassed));
}

void OndrelVoice::updateUnison()
{
    // Read once per piece; the master spreads the count and detune factors to every copy, also
    // those that stay silent.
    unisonCount = unison::copiesFor(parameters.getEffectiveValue(params::unison_voices));
    const auto factors = unison::detuneFactors(unisonCount, parameters.getEffectiveValue(params::unison_spread));
    unisonDetune = factors.master;
    for (int j = 0; j < unison::maxSlaves; ++j)
    {
        auto& slave = *slaves[static_cast<size_t>(j)];
        slave.unisonDetune = factors.slaves[static_cast<size_t>(j)];
        slave.unisonCount = unisonCount;
    }
}

void OndrelVoice::renderMaster(float** outputs, int n)
{
    // The same stages as renderNextBlock, into raw output pointers, without beginPiece's record of
    // the piece or endPiece's handling of the tail.
    if (!renderBeforeFilter(n))
        return;
    FilterLaneJob filters[2];
    dsp::filterInLanes(filters, filterJobs(filters), n);
    shapePiece(n);
    dsp::DcRemovalJob dc[2];
    dsp::removeDcFromBlocks(dc, dcJobs(dc), n);
    addPiece(outputs, n);
    pieceRenders = false;
}

bool OndrelVoice::renderBeforeFilter(int n)
{
    // Unison is updated first, since the stereo choice and the copies rendered below depend on the
    // count.
    updateUnison();

    pieceRenders = false;
    pieceRingsOut = false;
    // A length of zero or one beyond the buffers renders nothing and marks the note as not
    // started.
    if (n > maxBlockSize || n <= 0)
    {
        noteStarted = false;
        return false;
    }
    if (!envelopes[0]->isActive() && !noteStarted)
    {
        // The note has ended. What follows the envelope, the DC removal, still holds a
        // tail: it rings out from silence, in the channels the note last played in.
        if (!isMaster() || currentNote == -1 || tailHasDecayed())
            return false;
        pieceRenders = true;
        pieceRingsOut = true;
        std::fill_n(leftBuffer.begin(), n, 0.0f);
        std::fill_n(rightBuffer.begin(), n, 0.0f);
        return true;
    }
    pieceRenders = true;
    // A piece is stereo only with more than one unison copy.
    pieceStereo = unisonCount > 1;
    std::fill_n(leftBuffer.begin(), n, 0.0f);
    std::fill_n(rightBuffer.begin(), n, 0.0f);

    if (envelopeUsageDirty)
        refreshEnvelopeUsage();
    for (int e = 0; e < numEnvelopes; ++e)
    {
        if (!envelopeInUse[static_cast<size_t>(e)])
            continue;
        // Envelope parameters are read again only after a patch load.
        if (envelopeParametersDirty)
            envelopes[static_cast<size_t>(e)]->updateFromParams();
        envelopes[static_cast<size_t>(e)]->prepareSamples(n);
    }
    envelopeParametersDirty = false;

    // Only note sources some modulation reads are computed.
    noteSources.fill(n, voiceRate(), [this](int source) { return modulationList.isSourceUsed(source); });
    prepareLfoRates(n);
    fillSplineLfoSignals(n);

    // The block's start increment is kept before following, because the slots and copies offset
    // each sample from it; the glide path holds one increment per sample and currentIncrement ends
    // at its last.
    blockStartIncrement = currentIncrement;
    gliding = currentIncrement != targetIncrement;
    if (gliding)
    {
        const double coefficient = glide::coefficient(parameters.getEffectiveValue(params::glide), voiceRate());
        currentIncrement = glide::follow(currentIncrement, targetIncrement, coefficient, glidePath.data(), n);
    }

    renderSlots(n);

    // Each sounding copy adds into the left or right buffer, as its unison position says.
    for (int j = 0; j < unisonCount - 1; ++j)
    {
        auto& slave = *slaves[static_cast<size_t>(j)];
        slave.renderSlave(unison::slavePlaysRight(unisonCount, j) ? rightBuffer.data() : leftBuffer.data(), n);
    }

    mixSlots(n);

    const float level = unison::levelFactor(unisonCount);
    juce::FloatVectorOperations::multiply(leftBuffer.data(), level, n);
    if (pieceStereo)
        juce::FloatVectorOperations::multiply(rightBuffer.data(), level, n);

    // The filter is only planned here; it runs later, in lanes with other voices or in
    // renderNextBlock.
    filter.plan(n, VoiceFilterInputs::read(parameters, modulationList, currentNote, n, host.getEngineContext().hostRate.load()));
    return true;
}

void OndrelVoice::shapePiece(int n)
{
    if (!pieceRenders || pieceRingsOut)
        return;
    // Envelope 0 gives the amplitude, sample by sample.
    const float* amplitude = envelopes[0]->getPreparedSamples();
    juce::FloatVectorOperations::multiply(leftBuffer.data(), amplitude, n);
    if (pieceStereo)
        juce::FloatVectorOperations::multiply(rightBuffer.data(), amplitude, n);

    // Checked on the left buffer only, and only once the amplitude envelope has ended.
    if (!envelopes[0]->isActive() && isSilent(n))
    {
        // The note has ended: fade what is left so the filter's ring-out cannot click.
        noteStarted = false;
        for (int i = 0; i < n; ++i)
        {
            // A linear fade over the piece: with n = 4 the gains are 1, 0.75, 0.5 and 0.25.
            const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(n);
            leftBuffer[static_cast<size_t>(i)] *= fade;
            rightBuffer[static_cast<size_t>(i)] *= fade;
        }
        filter.clearState();
    }
}

void OndrelVoice::addPiece(float** outputs, int n) const
{
    dsp::add(outputs[0], leftBuffer.data(), n);
    // A mono piece is added to both channels.
    dsp::add(outputs[1], pieceStereo ? rightBuffer.data() : leftBuffer.data(), n);
}

void OndrelVoice::renderSlave(float* output, int n)
{
    // A copy fills only its own left buffer; the right buffer belongs to the shared NoteParts of
    // its master.
    std::fill_n(leftBuffer.begin(), n, 0.0f);
    renderSlots(n);
    mixSlots(n);
    dsp::add(output, leftBuffer.data(), n);
}

void OndrelVoice::renderSlots(int n)
{
    // Slaves follow their master's glide, so a legato change moves every copy together.
    const OndrelVoice& pitchSource = isMaster() ? *this : *master;
    const double startIncrement = pitchSource.blockStartIncrement;
    // The base increment carries bend and unison detune: a 2-semitone bend (1.1225) on a copy
    // detuned by 1.01 multiplies the block's start increment by about 1.134.
    const double baseIncrement = bendFactor * unisonDetune * startIncrement;
    // The slot settings are the same for every copy of the voice: the master reads them for
    // the piece and its slaves, which render after it, take them from there.
    if (isMaster())
        readSlotSettings();
    const SlotSettings& settings = isMaster() ? slotSettings : master->slotSettings;
    const SyncTopology& topology = settings.topology;

    for (int k = 0; k < numSlots; ++k)
    {
        const auto slot = static_cast<size_t>(k);
        const double tune = settings.tune[slot];
        const double fine = settings.fine[slot];
        // Each slot's increment is the base times its tune and fine factors; slotFactors keeps
        // that product without the start increment, for the glide offsets.
        slotIncrements[slot] = fine * tune * baseIncrement;
        slotFactors[slot] = bendFactor * unisonDetune * tune * fine;

        const float* offsets = nullptr;
        if (pitchSource.gliding)
        {
            // During a glide each sample's offset is the slot factor times how far the glide path
            // has moved from the block's start, so slot increment plus offset follows the path.
            for (int i = 0; i < n; ++i)
                incrementOffsets[static_cast<size_t>(i)] =
                    static_cast<float>(slotFactors[slot] * (pitchSource.glidePath[static_cast<size_t>(i)] - startIncrement));
            offsets = incrementOffsets.data();
        }

        // Slot 2 renders last, after slots 0 and 1 have filled syncA and syncB, so its list can be
        // merged from theirs.
        if (k == 2)
            mergeSyncListsForSlot2(topology.routes, syncA, syncB, syncC);

        auto& oscillator = *oscillators[slot];
        oscillator.setVolume(noteLevel * settings.volume[slot]);
        // A copy takes from its master's slot what the matrix would compute the same.
        const OscillatorWrapper* leader = !isMaster() && master->rendersTogether ? master->oscillators[slot].get() : nullptr;
        oscillator.calculateBlock(n, static_cast<float>(slotIncrements[slot]), topology.modes[slot], offsets, leader);
        slotRendered[slot] = oscillator.isRendered();
    }

    // Sync lists hold events of this piece only.
    syncA.clear();
    syncB.clear();
    syncC.clear();
}

void OndrelVoice::readSlotSettings()
{
    slotSettings.topology = deriveSyncTopology(parameters);
    for (int k = 0; k < numSlots; ++k)
    {
        const auto slot = static_cast<size_t>(k);
        // Tune spans three octaves each way: a value of 0 gives 8^-1 = 1/8, 0.5 gives 1 and 1
        // gives 8.
        slotSettings.tune[slot] = std::pow(8.0, 2.0 * parameters.getEffectiveValue(params::osc_tune(k)) - 1.0);
        // Fine tune spans one semitone each way: 0 gives 2^(-1/12), 0.5 gives 1.
        slotSettings.fine[slot] = std::pow(2.0, (2.0 * parameters.getEffectiveValue(params::osc_fine_tune(k)) - 1.0) / 12.0);
        slotSettings.volume[slot] = static_cast<float>(parameters.getEffectiveValue(params::osc_volume(k)));
    }
}

void OndrelVoice::prepareLfoRates(int n)
{
    const double rate = voiceRate();
    const double bpm = host.getEngineContext().tempo();
    // Inactive LFOs are skipped and marked inactive, so fillSplineLfoSignals skips them too.
    for (int k = 0; k < 5; ++k)
    {
        const auto lfo = static_cast<size_t>(k);
        lfoActive[lfo] = host.isSplineLfoActive(k);
        if (!lfoActive[lfo])
            continue;
        const auto increment = static_cast<float>(LFOHelper::instance().rateInHz(host.getLfoRateValue(k), host.isLfoFreeRate(k), bpm) / rate);
        auto& out = lfoIncrements[lfo];
        if (const float* m = modulationList.getModulationFor(modulation::lfoRateTarget(k), n, false))
            for (int i = 0; i < n; ++i)
                out[static_cast<size_t>(i)] = increment * (1.0f + 2.0f * m[i]);
        else
            std::fill_n(out.begin(), n, increment);
    }
}

// ---------------------------------------------------------------------------------------------
// Spline LFOs

void OndrelVoice::copySplineLfoModes()
{
    // Modes are copied for every LFO, active or not, since the spline LFOs are shared by the
    // master and its copies.
    for (int k = 0; k < SplineEnvelopeWrapper::numLfos; ++k)
        splineLfos.setMode(k, host.getSplineLfoCycleMode(k));
}

void OndrelVoice::startSplineLfos()
{
    // A note starts its LFOs at the piece's start position and the host's playing state.
    const SplineEnvelopeWrapper::Transport transport { host.getPieceStartPpq(), host.getEngineContext().playing.load() };
    for (int k = 0; k < SplineEnvelopeWrapper::numLfos; ++k)
    {
        if (!host.isSplineLfoActive(k))
            continue;
        splineLfos.setMode(k, host.getSplineLfoCycleMode(k));
        splineLfos.startNote(k, transport, splineLfoBeatsPerCycle(host, k));
    }
}

// Every active LFO is computed in every block, also while another one has no table yet.
void OndrelVoice::fillSplineLfoSignals(int n)
{
    const EngineContext& context = host.getEngineContext();
    // The piece's position in beats: 4800 samples at 96000 Hz are 0.05 s, which at 120 bpm is 0.1
    // beat past the piece start.
    const double ppq = host.getPieceStartPpq() + lastRenderStart / voiceRate() * context.tempo() / 60.0;
    const SplineEnvelopeWrapper::Transport transport { ppq, context.playing.load() };
    for (int k = 0; k < SplineEnvelopeWrapper::numLfos; ++k)
    {
        if (!lfoActive[static_cast<size_t>(k)])
            continue;
        SplineEnvelopeWrapper::Block block;
        block.table = host.getSplineLfoTable(k, block.tableLength);
        block.increments = lfoIncrements[static_cast<size_t>(k)].data();
        const float* phases = host.getFreeRunningLfoPhases(k);
        // Free-running phases are read from the piece's start within the block.
        block.freeRunningPhases = phases != nullptr ? phases + lastRenderStart : nullptr;
        block.beatsPerCycle = splineLfoBeatsPerCycle(host, k);
        splineLfos.fill(k, n, block, transport);
    }
}

double OndrelVoice::getSlotIncrementAt(int slot, int i) const
{
    // Mirrors renderSlots for one sample: the slot increment plus the glide offset of sample i.
    const OndrelVoice& pitchSource = isMaster() ? *this : *master;
    double increment = slotIncrements[static_cast<size_t>(slot)];
    if (pitchSource.gliding)
        increment += slotFactors[static_cast<size_t>(slot)] * (pitchSource.glidePath[static_cast<size_t>(i)] - pitchSource.blockStartIncrement);
    return increment;
}

void OndrelVoice::mixSlots(int n)
{
    // With a centred master each rendered slot goes into both channels at the centred level,
    // otherwise into the left only.
    const bool centred = unison::masterIsCentred(unisonCount);
    for (int k = 0; k < numSlots; ++k)
    {
        if (!slotRendered[static_cast<size_t>(k)])
            continue;
        const float* slot = oscillators[static_cast<size_t>(k)]->getOutput();
        if (centred)
        {
            dsp::addScaled(leftBuffer.data(), slot, unison::centredLevel, n);
            // A slave hands on its left buffer only.
            if (isMaster())
                dsp::addScaled(rightBuffer.data(), slot, unison::centredLevel, n);
        }
        else
        {
            dsp::add(leftBuffer.data(), slot, n);
        }
    }
}

bool OndrelVoice::isSilent(int n) const
{
    // Only the left buffer is checked, against a threshold of 1e-10.
    for (int i = 0; i < n; ++i)
        if (std::abs(leftBuffer[static_cast<size_t>(i)]) > 1e-10f)
            return false;
    return true;
}
