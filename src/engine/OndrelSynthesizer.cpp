/*
 * Drives the synthesiser's voices from MIDI, adding MPE zones, per-note expression, monophonic and
 * retrigger modes, and a stealing order that spares the outermost held notes. MIDI enters through
 * ondrelHandleMidiEvent, which dispatches to handlers that act on voices of the affected channel.
 * When a zone's manager channel is addressed, those handlers also reach its member channels.
 * renderNextBlock takes the lock without waiting and applies pending note-mode and MPE requests.
 * It then advances free-running LFOs and alternates between handling events and rendering voices
 * up to each event's position. Voices render one by one or as a group that batches filter and
 * DC-removal jobs across voices.
 */
#include "engine/OndrelSynthesizer.h"

#include "engine/EngineContext.h"
#include "engine/OndrelVoice.h"
#include "engine/PitchWheel.h"
#include "engine/VoiceHost.h"
#include "parameters/EventAggregator.h"
#include "parameters/LFOHelper.h"
#include "parameters/ParameterHandler.h"
#include "splines/SharedSplineEnvelopeWrapperState.h"

#include <algorithm>

namespace
{
// Timbre in MIDI Polyphonic Expression, and the "brightness" controller before it.
constexpr int slideController = 74;
} // namespace

OndrelSynthesizer::OndrelSynthesizer(ParameterHandler& parameterHandler, std::shared_ptr<EventAggregator> aggregator, VoiceHost& voiceHost,
                                     std::shared_ptr<SharedSplineEnvelopeWrapperState> lfoState)
    : parameters(parameterHandler), eventAggregator(std::move(aggregator)), host(voiceHost), sharedLfoState(std::move(lfoState))
{
    // Lets findFreeVoice fall back to findVoiceToSteal when every voice is busy.
    setNoteStealingEnabled(true);
}

OndrelVoice* OndrelSynthesizer::getOndrelVoice(int index) const
{
    // Null when the voice at that index is not an OndrelVoice.
    return dynamic_cast<OndrelVoice*>(getVoice(index));
}

OndrelVoice* OndrelSynthesizer::renderableVoice(int index)
{
    // The render runs under the lock, so the list is read directly; its casts are kept, as
    // a cast per voice and piece was a few per cent of a one-note render.
    juce::SynthesiserVoice* base = voices.getUnchecked(index);
    // Indices past the cache are cast on every call.
    if (index >= maxVoices)
        return dynamic_cast<OndrelVoice*>(base);
    auto& cached = castVoices[static_cast<size_t>(index)];
    // Each cache entry is keyed by the voice pointer, so a different voice at this index is cast
    // afresh instead of reusing the old result.
    if (cached.first != base)
        cached = { base, dynamic_cast<OndrelVoice*>(base) };
    return cached.second;
}

juce::SynthesiserVoice* OndrelSynthesizer::findVoiceToSteal(juce::SynthesiserSound* sound, int, int note) const
{
    // Only the first maxVoices voices that can play the sound are considered; any others are
    // skipped.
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
    // Sorted oldest first, so each search below returns the longest-running voice that qualifies.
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
    // Preference order: a voice already on this note, then the oldest released unspared voice,
    // then one no key holds, then any unspared voice. Example: held 40, 52, 64 and released 70
    // gives 70; without 70, 52 is taken, as 40 and 64 are spared.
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
    // Monophonic starts and returns use only the first sound; null when none is registered.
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
    if (message.isAftertouch())
    {
        handleAftertouch(channel, message.getNoteNumber(), message.getAfterTouchValue());
    }
    else if (message.isChannelPressure())
    {
        handleChannelPressure(channel, message.getChannelPressureValue());
    }
    else if (message.isNoteOn())
    {
        noteOn(channel, message.getNoteNumber(), message.getFloatVelocity());
    }
    else if (message.isNoteOff())
    {
        // A note-on of velocity 0 is a release of velocity 0.
        noteOff(channel, message.getNoteNumber(), message.getFloatVelocity(), true);
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        allNotesOff(channel, true);
    }
    else if (message.isPitchWheel())
    {
        const int value = message.getPitchWheelValue();
        // The last wheel value per channel is kept beside the bend handling; channels outside
        // 1..16 are not stored.
        if (channel >= 1 && channel <= 16)
            lastPitchWheelValues[channel - 1] = value;
        handlePitchWheel(channel, value);
    }
    else if (message.isController())
    {
        const int controller = message.getControllerNumber();
        const int value = message.getControllerValue();
        // Every controller goes through the registered-parameter decoder, so 101/100/6/38
        // sequences can change zones and bend ranges. Each controller still reaches the handlers
        // below.
        if (const auto change = registeredParameters.controller(channel, controller, value); change.parameter >= 0)
            handleRegisteredParameter(channel, controller, change);
        // Controller 74 sets per-note slide and still goes on to the generic handler.
        if (controller == slideController)
            handleSlide(channel, value);
        if (controller == 1)
        {
            eventAggregator->sendEvent(ModWheelMovedEvent, value);
            // Only a value different from the stored mod wheel writes the aux and applies changes.
            // A repeated value sends the event and nothing more.
            if (parameters.getValue(params::mod_wheel) != value / 127.0)
            {
                parameters.setAux(params::modWheelAuxIndex, value / 127.0);
                // The wheel moves matrix amounts and aux-driven parameters from this sample on.
                parameters.applyPendingChanges();
            }
        }
        // Every controller, whether handled above or not, also goes to the base class, which hands
        // the sustain pedal to the override below.
        handleController(channel, controller, value);
    }
}

namespace
{
bool isChannel(int channel)
{
    return channel >= 1 && channel <= 16;
}
} // namespace

template <typename Action>
void OndrelSynthesizer::forEachVoiceOnChannel(int channel, Action&& action)
{
    // Voices without a current note are skipped, even if they still hold the channel.
    for (int i = 0; i < voices.size(); ++i)
        if (auto* voice = renderableVoice(i); voice != nullptr && voice->getCurrentlyPlayingNote() >= 0 && voice->isPlayingChannel(channel))
            action(*voice);
}

template <typename Action>
void OndrelSynthesizer::forEachChannelReached(int channel, Action&& action)
{
    // The channel itself is always reached, but only a manager with members also reaches them. For
    // example, manager 1 with 3 members reaches 1, 2, 3 and 4.
    action(channel);
    if (zones.roleOf(channel) != MpeZones::Role::Manager)
        return;
    for (int k = 0; k < zones.memberCount(channel); ++k)
        action(zones.memberChannel(channel, k));
}

double OndrelSynthesizer::zoneBendOf(int channel) const
{
    const int manager = zones.managerOf(channel);
    // Ordinary channels get no zone bend; their wheel goes through the base class instead.
    if (manager == 0)
        return 0.0;
    double managerRange = zones.managerBendRange(manager);
    // A negative manager range means the patch's bend range, its choice index + 1, so choice 1
    // gives 2 semitones.
    if (managerRange < 0.0)
        managerRange = choiceIndex(parameters.getEffectiveValue(params::pitch_bend_range)) + 1;
    double semitones = managerRange * pitchWheelPosition(channelExpression[static_cast<size_t>(manager - 1)].wheel);
    // A member adds its own wheel on top of the manager's. For example, manager range 2 at a
    // position of 1 plus member range 48 at 0.5 gives 26 semitones.
    if (zones.roleOf(channel) == MpeZones::Role::Member)
        semitones += zones.memberBendRange(manager) * pitchWheelPosition(channelExpression[static_cast<size_t>(channel - 1)].wheel);
    return semitones;
}

void OndrelSynthesizer::bendNotesOf(int channel)
{
    const double semitones = zoneBendOf(channel);
    // Every sounding note on the channel takes the same recomputed bend.
    forEachVoiceOnChannel(channel, [&](OndrelVoice& voice) { voice.setBendSemitones(semitones); });
}

void OndrelSynthesizer::forgetMemberChannelIfIdle(int channel)
{
    // Only member channels are reset; manager and ordinary channels keep their expression between
    // notes.
    if (!isChannel(channel) || zones.roleOf(channel) != MpeZones::Role::Member)
        return;
    bool keyDown = false;
    forEachVoiceOnChannel(channel, [&](OndrelVoice& voice) { keyDown = keyDown || voice.isKeyDown(); });
    // While any voice on the channel is still held by its key, the channel's expression stays.
    if (keyDown)
        return;
    // The releasing note keeps what it had; only the channel's next note starts afresh.
    channelExpression[static_cast<size_t>(channel - 1)] = {};
    // 8192 is the centre of the 14-bit wheel.
    lastPitchWheelValues[channel - 1] = 8192;
}

void OndrelSynthesizer::handleRegisteredParameter(int channel, int controller, const RegisteredParameters::Change& change)
{
    if (change.parameter == RegisteredParameters::mpeConfiguration)
    {
        // Only data controller 6 on channel 1 or 16 configures a zone; a controller-38 report or
        // any other channel is ignored.
        if (controller != 6 || (channel != MpeZones::lowerManager && channel != MpeZones::upperManager))
            return;
        zones.configure(channel, change.coarse);
        // mpeActive follows whether any zone has members after the change.
        mpeActive = zones.isActive();
        // A zone set up anew starts from the centre, its notes included.
        for (int c = 1; c <= 16; ++c)
            if (zones.roleOf(c) != MpeZones::Role::Ordinary)
            {
                channelExpression[static_cast<size_t>(c - 1)] = {};
                lastPitchWheelValues[c - 1] = 8192;
                // Notes already sounding on zone channels are re-bent from the centred wheels.
                bendNotesOf(c);
            }
    }
    else if (change.parameter == RegisteredParameters::pitchBendSensitivity && zones.roleOf(channel) != MpeZones::Role::Ordinary)
    {
        // Outside a zone the patch's pitch bend range rules, as it always has.
        zones.setBendRange(channel, change.coarse + change.fine / 100.0);
        // Coarse is semitones and fine is cents, so 2 and 50 give 2.5. The whole zone is re-bent,
        // as either range can reach every member.
        const int manager = zones.managerOf(channel);
        forEachChannelReached(manager, [&](int c) { bendNotesOf(c); });
    }
}

void OndrelSynthesizer::applyRequestedMpe()
{
    // Read once, so this pass acts on a single value of the request.
    const bool requested = requestedMpe;
    if (requested == appliedMpe)
        return;
    appliedMpe = requested;
    // On gives a 15-member lower zone and no upper; off gives no zones. Any layout set by
    // configuration messages is replaced.
    zones.setLayout(requested ? MpeZones::maxMembers : 0, 0);
    mpeActive = zones.isActive();
    // Every channel's expression and wheel return to centre, since any channel's role may have
    // changed.
    for (int c = 1; c <= 16; ++c)
    {
        channelExpression[static_cast<size_t>(c - 1)] = {};
        lastPitchWheelValues[c - 1] = 8192;
    }
}

void OndrelSynthesizer::handleSustainPedal(int channel, bool isDown)
{
    const juce::ScopedLock sl(lock);
    if (!isChannel(channel))
        return;
    // A pedal on a manager reaches its members too, each through the base class's pedal handling.
    forEachChannelReached(channel, [&](int c) { juce::Synthesiser::handleSustainPedal(c, isDown); });
}

void OndrelSynthesizer::handleAftertouch(int channel, int note, int value)
{
    const juce::ScopedLock sl(lock);
    forEachVoiceOnChannel(channel, [&](OndrelVoice& voice) {
        // Polyphonic aftertouch reaches only the matching note on that channel.
        if (voice.getCurrentlyPlayingNote() == note)
            voice.setPressure(static_cast<float>(value) / 127.0f);
    });
}

void OndrelSynthesizer::handleChannelPressure(int channel, int value)
{
    if (!isChannel(channel))
        return;
    const juce::ScopedLock sl(lock);
    const float pressure = static_cast<float>(value) / 127.0f;
    // Pressure on a manager is stored for and applied to each member as well. It is remembered per
    // channel so the next note there starts with it.
    forEachChannelReached(channel, [&](int c) {
        channelExpression[static_cast<size_t>(c - 1)].pressure = pressure;
        forEachVoiceOnChannel(c, [&](OndrelVoice& voice) { voice.setPressure(pressure); });
    });
}

void OndrelSynthesizer::handleSlide(int channel, int value)
{
    if (!isChannel(channel))
        return;
    const float slide = static_cast<float>(value) / 127.0f;
    // Slide follows the same path as channel pressure: stored per channel for the next note and
    // applied to the sounding ones.
    forEachChannelReached(channel, [&](int c) {
        channelExpression[static_cast<size_t>(c - 1)].slide = slide;
        forEachVoiceOnChannel(c, [&](OndrelVoice& voice) { voice.setSlide(slide); });
    });
}

void OndrelSynthesizer::releaseVelocityOfKey(int channel, int note, float velocity)
{
    forEachVoiceOnChannel(channel, [&](OndrelVoice& voice) {
        // Only a note still held by its key takes the release velocity; the caller sets it before
        // the note is released.
        if (voice.getCurrentlyPlayingNote() == note && voice.isKeyDown())
            voice.setReleaseVelocity(velocity);
    });
}

float OndrelSynthesizer::nextNoteRandom()
{
    // splitmix64 over the seed and the number of notes started so far.
    juce::uint64 z = randomSeed + ++notesStarted * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The top 24 bits over 2^24 give a value in [0, 1), never exactly 1.
    return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

NoteExpression OndrelSynthesizer::noteStartFor(int channel, int note, float velocity)
{
    NoteExpression start;
    start.velocity = velocity;
    // The key maps 0..127 to 0..1; for example, note 64 gives about 0.504.
    start.key = static_cast<float>(note & 127) / 127.0f;
    if (isChannel(channel))
    {
        // A new note starts from the pressure and slide last sent on its channel.
        start.pressure = channelExpression[static_cast<size_t>(channel - 1)].pressure;
        start.slide = channelExpression[static_cast<size_t>(channel - 1)].slide;
    }
    start.random = nextNoteRandom();
    return start;
}

void OndrelSynthesizer::handlePitchWheel(int channel, int value)
{
    const juce::ScopedLock sl(lock);
    if (isChannel(channel))
        channelExpression[static_cast<size_t>(channel - 1)].wheel = value;
    switch (zones.roleOf(channel))
    {
        case MpeZones::Role::Member:
            // A note's own bend: the wheel the editor shows stays where the zone's is.
            bendNotesOf(channel);
            // Returns before the aggregator event, so member bends never reach it; manager and
            // ordinary bends do.
            return;
        case MpeZones::Role::Manager:
            forEachChannelReached(channel, [&](int c) { bendNotesOf(c); });
            break;
        case MpeZones::Role::Ordinary:
            // Ordinary channels fall back to the base class's wheel handling.
            juce::Synthesiser::handlePitchWheel(channel, value);
            break;
    }
    eventAggregator->sendEvent(PitchWheelMovedEvent, value);
}

void OndrelSynthesizer::allNotesOff(int channel, bool allowTailOff)
{
    const juce::ScopedLock sl(lock);
    // A channel in 1..16 also clears a manager's members; any other value goes straight to the
    // base class, which treats 0 as every channel.
    if (isChannel(channel))
        forEachChannelReached(channel, [&](int c) { juce::Synthesiser::allNotesOff(c, allowTailOff); });
    else
        juce::Synthesiser::allNotesOff(channel, allowTailOff);
    // Every voice's pedal flag is cleared afterwards, so a pedal still down does not hold the
    // released notes.
    for (auto* voice : voices)
        voice->setSustainPedalDown(false);
}

void OndrelSynthesizer::noteOn(int channel, int note, float velocity)
{
    const juce::ScopedLock sl(lock);
    // A key the tuning leaves out plays nothing, and is not held in the monophonic mode.
    if (!host.isNoteMapped(note))
        return;
    // Monophonic mode skips the sound loop and always plays on one fixed voice.
    if (currentNoteMode == Monophonic)
    {
        monophonicNoteOn(channel, note, velocity);
        return;
    }

    // Retrigger releases every voice, letting each tail off, before the new note starts.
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
    {
        monophonicNoteOff(channel, note, velocity, allowTailOff);
        return;
    }
    // The release velocity is set before the base noteOff so the release sees it. The channel's
    // expression is cleared afterwards once no key holds it.
    releaseVelocityOfKey(channel, note, velocity);
    juce::Synthesiser::noteOff(channel, note, velocity, allowTailOff);
    forgetMemberChannelIfIdle(channel);
}

void OndrelSynthesizer::monophonicNoteOn(int channel, int note, float velocity)
{
    // Needs a note in 0..127 and a voice at index monophonicVoice.
    if (note < 0 || note > 127 || getNumVoices() <= monophonicVoice)
        return;
    // order takes an ever-growing counter, so the latest press has the highest order.
    heldNotes[static_cast<size_t>(note)] = { true, ++noteOnCount, channel, velocity };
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
    // Example: press 60, then 64, then 67, and release 67, and 64 (highest remaining order) plays
    // again. Release 64 and then 60, and no key is left, so the voice is released.
    for (int n = 0; n < 128; ++n)
        if (heldNotes[static_cast<size_t>(n)].held && (latest < 0 || heldNotes[static_cast<size_t>(n)].order > heldNotes[static_cast<size_t>(latest)].order))
            latest = n;

    auto* voice = getVoice(monophonicVoice);
    if (latest >= 0)
    {
        // Back on the key's own channel, so that its expression and its release reach it, and
        // with its own velocity for the matrix (the level does not change in a legato return).
        const HeldNote& held = heldNotes[static_cast<size_t>(latest)];
        if (auto* sound = firstSound())
            startVoice(voice, sound, held.channel, latest, held.velocity);
    }
    else
    {
        // With no key left, the voice's own current note is released, on the channel of the key
        // just let go.
        releaseVelocityOfKey(channel, voice->getCurrentlyPlayingNote(), velocity);
        juce::Synthesiser::noteOff(channel, voice->getCurrentlyPlayingNote(), velocity, allowTailOff);
    }
    forgetMemberChannelIfIdle(channel);
}

void OndrelSynthesizer::startVoice(juce::SynthesiserVoice* voice, juce::SynthesiserSound* sound, int channel, int note, float velocity)
{
    // Each note's starting expression, and on a zone channel its current zone bend, reach the
    // voice before the base class starts it.
    if (auto* ondrelVoice = dynamic_cast<OndrelVoice*>(voice); ondrelVoice != nullptr && sound != nullptr)
    {
        std::optional<double> bend;
        if (zones.roleOf(channel) != MpeZones::Role::Ordinary)
            bend = zoneBendOf(channel);
        ondrelVoice->prepareNoteStart(noteStartFor(channel, note, velocity), bend);
    }
    if (currentNoteMode != Monophonic)
    {
        // Any polyphonic start clears the monophonic key record.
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
    // Legato is set only around the base startVoice call, on the voice and each unison slave, and
    // switched off again right after.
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
    // A mode change silences every voice at once, without a tail, before switching.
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
        // Each free-running LFO advances by the block's samples at its rate in Hz divided by the
        // voice rate, i.e. in cycles per oversampled sample.
        sharedLfoState->fillPhases(k, numSamples, rate / host.getEngineContext().voiceRate());
    }
}

void OndrelSynthesizer::renderNextBlock(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample, int numSamples)
{
    // The stretch starts at startSample of the buffer; render from there.
    juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), startSample, numSamples);
    // A scale of 1 renders at the host's own resolution, and late events are taken.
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
    // A skipped block renders nothing and handles none of its MIDI.
    if (!sl.isLocked())
        return;
    // Counted at the stretch's scale: for example, 64 positions at scale 4 give 256 samples.
    const int numSamples = stretch.length * stretch.scale;
    applyRequestedNoteMode();
    applyRequestedMpe();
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
        // Every event at or before the current position is handled before any audio, so a note-on
        // at 0 sounds from the first sample.
        if (event != end && positionOf(*event) <= position)
        {
            handleMidiAt(*event);
            ++event;
            continue;
        }
        // Audio is rendered up to the next event's position or to the end of the stretch.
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
    // Each voice is told too, so its own rendering path matches the synthesiser's.
    for (int i = 0; i < getNumVoices(); ++i)
        if (auto* voice = getOndrelVoice(i))
            voice->setRendersTogether(together);
}

void OndrelSynthesizer::renderVoices(juce::AudioBuffer<float>& buffer, int start, int length)
{
    // Split into pieces of at most maxPieceLength samples.
    for (int offset = 0; offset < length; offset += maxPieceLength)
    {
        const int piece = juce::jmin(maxPieceLength, length - offset);
        // Ramps of smoothed parameters span the whole block: each piece reads them from
        // its own place in the block.
        const int placeInBlock = start + offset;
        const bool rampCovers = parameters.isSmoothingEnabled() && placeInBlock + piece <= parameters.getSmoothingLength();
        // Example: with a 256-sample ramp, a 128-sample piece at 128 reads from 128. A piece at
        // 200 would pass 256, so it reads from 0.
        parameters.setSmoothingPosition(rampCovers ? placeInBlock : 0);

        // Voices add into the buffer in the same order either way, highest index first.
        int count = 0;
        for (int i = voices.size(); --i >= 0;)
        {
            auto* voice = renderableVoice(i);
            // Voices without a note (-1) are skipped.
            if (voice == nullptr || voice->getCurrentNote() == -1)
                continue;
            if (!voicesRenderTogether)
            {
                voice->renderNextBlock(buffer, start + offset, piece);
                continue;
            }
            pieceVoices[static_cast<size_t>(count++)] = voice;
            // A full group renders at once so pieceVoices never overflows; the rest render after
            // the loop.
            if (count == maxVoices)
            {
                renderPieceTogether(pieceVoices.data(), count, buffer, start + offset, piece);
                count = 0;
            }
        }
        // Renders the remaining group; a count of 0 returns at once.
        renderPieceTogether(pieceVoices.data(), count, buffer, start + offset, piece);
    }
}

void OndrelSynthesizer::renderPieceTogether(OndrelVoice* const* voices, int count, juce::AudioBuffer<float>& buffer, int start, int n)
{
    if (count <= 0)
        return;
    int filterCount = 0;
    // Three passes over the group. First, filter jobs from every voice whose piece begins run
    // together; second, shaping and DC removal; third, each voice writes into the buffer. Each
    // pass needs the previous one finished for every voice.
    for (int v = 0; v < count; ++v)
        if (voices[v]->beginPiece(start, n))
            filterCount += voices[v]->filterJobs(filterJobs.data() + filterCount);
    // A voice whose beginPiece returns false adds no filter jobs but still shapes and ends its
    // piece.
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
