#include "engine/OndrelSynthesizer.h"

#include "engine/EngineContext.h"
#include "engine/OndrelVoice.h"
#include "engine/VoiceHost.h"
#include "parameters/EventAggregator.h"
#include "parameters/LFOHelper.h"
#include "parameters/ParameterHandler.h"
#include "splines/SharedSplineEnvelopeWrapperState.h"

#include <algorithm>

OndrelSynthesizer::OndrelSynthesizer(ParameterHandler& parameterHandler, std::shared_ptr<EventAggregator> aggregator, VoiceHost& voiceHost,
                                     std::shared_ptr<SharedSplineEnvelopeWrapperState> lfoState)
    : parameters(parameterHandler), eventAggregator(std::move(aggregator)), host(voiceHost), sharedLfoState(std::move(lfoState))
{
    setNoteStealingEnabled(true);
}

OndrelVoice* OndrelSynthesizer::getOndrelVoice(int index) const
{
    return dynamic_cast<OndrelVoice*>(getVoice(index));
}

OndrelVoice* OndrelSynthesizer::renderableVoice(int index)
{
    // The render runs under the lock, so the list is read directly; its casts are kept, as
    // a cast per voice and piece was a few per cent of a one-note render.
    juce::SynthesiserVoice* base = voices.getUnchecked(index);
    if (index >= maxVoices)
        return dynamic_cast<OndrelVoice*>(base);
    auto& cached = castVoices[static_cast<size_t>(index)];
    if (cached.first != base)
        cached = { base, dynamic_cast<OndrelVoice*>(base) };
    return cached.second;
}

juce::SynthesiserVoice* OndrelSynthesizer::findVoiceToSteal(juce::SynthesiserSound* sound, int, int note) const
{
    std::array<juce::SynthesiserVoice*, maxVoices> usable {};
    int count = 0;
    juce::SynthesiserVoice* low = nullptr; // lowest held (not released) note: spared
    juce::SynthesiserVoice* top = nullptr; // highest held note: spared
    for (auto* voice : voices)
    {
        if (count == maxVoices || !voice->canPlaySound(sound))
            continue;
        usable[static_cast<size_t>(count++)] = voice;
        if (!voice->isPlayingButReleased())
        {
            const int playing = voice->getCurrentlyPlayingNote();
            if (low == nullptr || playing < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || playing > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }
    if (count == 0)
        return nullptr;
    std::sort(usable.begin(), usable.begin() + count, [](const auto* a, const auto* b) { return a->wasStartedBefore(*b); });
    // With a single held note, only the lowest is spared.
    if (top == low)
        top = nullptr;

    const auto oldest = [&](auto&& acceptable) -> juce::SynthesiserVoice* {
        for (int i = 0; i < count; ++i)
            if (acceptable(usable[static_cast<size_t>(i)]))
                return usable[static_cast<size_t>(i)];
        return nullptr;
    };
    const auto unspared = [&](const juce::SynthesiserVoice* v) { return v != low && v != top; };
    if (auto* voice = oldest([&](auto* v) { return v->getCurrentlyPlayingNote() == note; }))
        return voice;
    if (auto* voice = oldest([&](auto* v) { return unspared(v) && v->isPlayingButReleased(); }))
        return voice;
    if (auto* voice = oldest([&](auto* v) { return unspared(v) && !v->isKeyDown(); }))
        return voice;
    if (auto* voice = oldest(unspared))
        return voice;
    // Only spared voices are left: the bass note is kept.
    return top != nullptr ? top : low;
}

juce::SynthesiserSound* OndrelSynthesizer::firstSound() const
{
    return getNumSounds() > 0 ? getSound(0).get() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// MIDI

void OndrelSynthesizer::ondrelHandleMidiEvent(const juce::uint8* data, int numBytes)
{
    // Checked before a MidiMessage exists: one longer than eight bytes would allocate.
    if (data == nullptr || numBytes < 1 || numBytes > 3)
        return;
    const juce::MidiMessage message(data, numBytes);

    const int channel = message.getChannel();
    if (message.isAftertouch() || message.isChannelPressure())
        return;

    if (message.isNoteOn())
    {
        noteOn(channel, message.getNoteNumber(), message.getFloatVelocity());
    }
    else if (message.isNoteOff())
    {
        noteOff(channel, message.getNoteNumber(), 0.0f, true);
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        allNotesOff(channel, true);
    }
    else if (message.isPitchWheel())
    {
        const int value = message.getPitchWheelValue();
        if (channel >= 1 && channel <= 16)
            lastPitchWheelValues[channel - 1] = value;
        handlePitchWheel(channel, value);
    }
    else if (message.isController())
    {
        const int controller = message.getControllerNumber();
        const int value = message.getControllerValue();
        if (controller == 1)
        {
            eventAggregator->sendEvent(ModWheelMovedEvent, value);
            if (parameters.getValue(params::mod_wheel) != value / 127.0)
            {
                parameters.setAux(params::modWheelAuxIndex, value / 127.0);
                // The wheel moves matrix amounts and aux-driven parameters from this sample on.
                parameters.applyPendingChanges();
            }
        }
        handleController(channel, controller, value);
    }
}

void OndrelSynthesizer::handlePitchWheel(int channel, int value)
{
    juce::Synthesiser::handlePitchWheel(channel, value);
    eventAggregator->sendEvent(PitchWheelMovedEvent, value);
}

void OndrelSynthesizer::allNotesOff(int channel, bool allowTailOff)
{
    const juce::ScopedLock sl(lock);
    juce::Synthesiser::allNotesOff(channel, allowTailOff);
    for (auto* voice : voices)
        voice->setSustainPedalDown(false);
}

void OndrelSynthesizer::noteOn(int channel, int note, float velocity)
{
    const juce::ScopedLock sl(lock);
    if (currentNoteMode == Monophonic)
    {
        monophonicNoteOn(channel, note, velocity);
        return;
    }

    if (currentNoteMode == Retrigger)
        for (int i = getNumVoices(); --i >= 0;)
            getVoice(i)->stopNote(0.0f, true);

    // The framework's rule: a voice still ringing on this note stops with its tail, then a
    // free voice starts, or one is stolen.
    for (auto* sound : sounds)
    {
        if (!sound->appliesToNote(note) || !sound->appliesToChannel(channel))
            continue;
        for (auto* voice : voices)
            if (voice->getCurrentlyPlayingNote() == note && voice->isPlayingChannel(channel))
                stopVoice(voice, 1.0f, true);
        startVoice(findFreeVoice(sound, channel, note, isNoteStealingEnabled()), sound, channel, note, velocity);
    }
}

void OndrelSynthesizer::noteOff(int channel, int note, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl(lock);
    if (currentNoteMode == Monophonic)
        monophonicNoteOff(channel, note, velocity, allowTailOff);
    else
        juce::Synthesiser::noteOff(channel, note, velocity, allowTailOff);
}

void OndrelSynthesizer::monophonicNoteOn(int channel, int note, float velocity)
{
    if (note < 0 || note > 127 || getNumVoices() <= monophonicVoice)
        return;
    heldNotes[static_cast<size_t>(note)] = { true, ++noteOnCount };
    if (auto* sound = firstSound())
        startVoice(getVoice(monophonicVoice), sound, channel, note, velocity);
}

void OndrelSynthesizer::monophonicNoteOff(int channel, int note, float velocity, bool allowTailOff)
{
    if (note < 0 || note > 127 || getNumVoices() <= monophonicVoice)
        return;
    heldNotes[static_cast<size_t>(note)] = {};

    // Back to the most recently pressed key still held.
    int latest = -1;
    for (int n = 0; n < 128; ++n)
        if (heldNotes[static_cast<size_t>(n)].held && (latest < 0 || heldNotes[static_cast<size_t>(n)].order > heldNotes[static_cast<size_t>(latest)].order))
            latest = n;

    auto* voice = getVoice(monophonicVoice);
    if (latest >= 0)
    {
        if (auto* sound = firstSound())
            startVoice(voice, sound, channel, latest, 1.0f);
    }
    else
    {
        juce::Synthesiser::noteOff(channel, voice->getCurrentlyPlayingNote(), velocity, allowTailOff);
    }
}

void OndrelSynthesizer::startVoice(juce::SynthesiserVoice* voice, juce::SynthesiserSound* sound, int channel, int note, float velocity)
{
    if (currentNoteMode != Monophonic)
    {
        clearHeldNotes();
        juce::Synthesiser::startVoice(voice, sound, channel, note, velocity);
        return;
    }

    auto* ondrelVoice = dynamic_cast<OndrelVoice*>(voice);
    auto setLegato = [&](bool legato) {
        if (ondrelVoice == nullptr)
            return;
        ondrelVoice->setLegato(legato);
        for (int j = 0; j < unison::maxSlaves; ++j)
            ondrelVoice->getSlave(j).setLegato(legato);
    };
    setLegato(true);
    juce::Synthesiser::startVoice(voice, sound, channel, note, velocity);
    setLegato(false);
}

void OndrelSynthesizer::clearHeldNotes()
{
    heldNotes.fill({});
}

// ---------------------------------------------------------------------------------------------
// Rendering

void OndrelSynthesizer::applyRequestedNoteMode()
{
    const int requested = requestedNoteMode;
    if (requested == currentNoteMode)
        return;
    for (auto* voice : voices)
        voice->stopNote(0.0f, false);
    currentNoteMode = requested;
}

void OndrelSynthesizer::advanceFreeRunningLfos(int numSamples)
{
    if (sharedLfoState == nullptr)
        return;
    for (int k = 0; k < SharedSplineEnvelopeWrapperState::numLfos; ++k)
    {
        if (!sharedLfoState->isFreeRunning(k))
            continue;
        const double rate = LFOHelper::instance().rateInHz(host.getLfoRateValue(k), host.isLfoFreeRate(k), host.getEngineContext().tempo());
        sharedLfoState->fillPhases(k, numSamples, rate / host.getEngineContext().voiceRate());
    }
}

void OndrelSynthesizer::renderNextBlock(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample, int numSamples)
{
    // The stretch starts at startSample of the buffer; render from there.
    juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), startSample, numSamples);
    renderNextBlock(view, MidiStretch { midi, startSample, numSamples, 1, true });
}

void OndrelSynthesizer::handleMidiAt(const juce::MidiMessageMetadata& event)
{
    ondrelHandleMidiEvent(event.data, event.numBytes);
}

void OndrelSynthesizer::renderNextBlock(juce::AudioBuffer<float>& buffer, const MidiStretch& stretch)
{
    // Nothing else holds this lock while audio runs; should something ever, the block is
    // skipped rather than waited for.
    const juce::ScopedTryLock sl(lock);
    if (!sl.isLocked())
        return;
    const int numSamples = stretch.length * stretch.scale;
    applyRequestedNoteMode();
    advanceFreeRunningLfos(numSamples);

    auto event = stretch.events.findNextSamplePosition(stretch.firstPosition);
    const auto end = stretch.events.cend();
    // Where an event plays, in oversampled samples from the start of the stretch; past the
    // end when it belongs to a later stretch.
    auto positionOf = [&](const juce::MidiMessageMetadata& metadata) {
        const int position = metadata.samplePosition - stretch.firstPosition;
        if (position >= stretch.length)
            return stretch.takesLateEvents ? numSamples - stretch.scale : numSamples;
        return position * stretch.scale;
    };

    int position = 0;
    while (position < numSamples)
    {
        if (event != end && positionOf(*event) <= position)
        {
            handleMidiAt(*event);
            ++event;
            continue;
        }
        const int pieceEnd = event != end ? juce::jmin(positionOf(*event), numSamples) : numSamples;
        renderVoices(buffer, position, pieceEnd - position);
        position = pieceEnd;
    }

    // Events stamped at or past the end of the range still arrive, on the block's last sample.
    if (stretch.takesLateEvents)
        for (; event != end; ++event)
            handleMidiAt(*event);
}

void OndrelSynthesizer::setVoicesRenderTogether(bool together)
{
    voicesRenderTogether = together;
    for (int i = 0; i < getNumVoices(); ++i)
        if (auto* voice = getOndrelVoice(i))
            voice->setRendersTogether(together);
}

void OndrelSynthesizer::renderVoices(juce::AudioBuffer<float>& buffer, int start, int length)
{
    for (int offset = 0; offset < length; offset += maxPieceLength)
    {
        const int piece = juce::jmin(maxPieceLength, length - offset);
        // Ramps of smoothed parameters span the whole block: each piece reads them from
        // its own place in the block.
        const int placeInBlock = start + offset;
        const bool rampCovers = parameters.isSmoothingEnabled() && placeInBlock + piece <= parameters.getSmoothingLength();
        parameters.setSmoothingPosition(rampCovers ? placeInBlock : 0);

        // Voices add into the buffer in the same order either way, highest index first.
        int count = 0;
        for (int i = voices.size(); --i >= 0;)
        {
            auto* voice = renderableVoice(i);
            if (voice == nullptr || voice->getCurrentNote() == -1)
                continue;
            if (!voicesRenderTogether)
            {
                voice->renderNextBlock(buffer, start + offset, piece);
                continue;
            }
            pieceVoices[static_cast<size_t>(count++)] = voice;
            if (count == maxVoices)
            {
                renderPieceTogether(pieceVoices.data(), count, buffer, start + offset, piece);
                count = 0;
            }
        }
        renderPieceTogether(pieceVoices.data(), count, buffer, start + offset, piece);
    }
}

void OndrelSynthesizer::renderPieceTogether(OndrelVoice* const* voices, int count, juce::AudioBuffer<float>& buffer, int start, int n)
{
    if (count <= 0)
        return;
    int filterCount = 0;
    for (int v = 0; v < count; ++v)
        if (voices[v]->beginPiece(start, n))
            filterCount += voices[v]->filterJobs(filterJobs.data() + filterCount);
    dsp::filterInLanes(filterJobs.data(), filterCount, n);

    int dcCount = 0;
    for (int v = 0; v < count; ++v)
    {
        voices[v]->shapePiece(n);
        dcCount += voices[v]->dcJobs(dcJobs.data() + dcCount);
    }
    dsp::removeDcFromBlocks(dcJobs.data(), dcCount, n);

    for (int v = 0; v < count; ++v)
        voices[v]->endPiece(buffer, start, n);
}
