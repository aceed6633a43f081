#include "oscillators/OscillatorWrapper.h"

#include "dsp/FastExp2.h"
#include "oscillators/PhaseAccumulator.h"
#include "parameters/ModulationTypes.h"
#include "parameters/ParameterHandler.h"

#include <algorithm>
#include <cmath>

namespace
{
// NaN settles at 0 as well.
float clampIncrement(float increment)
{
    return increment > 0.0f ? std::min(increment, OscillatorWrapper::kMaxIncrement) : 0.0f;
}

float clampedEffective(const ParameterHandler& parameters, int index)
{
    return static_cast<float>(std::clamp(parameters.getEffectiveValue(index), 0.0, 1.0));
}
} // namespace

OscillatorWrapper::OscillatorWrapper(int slot, const ParameterHandler& parameterHandler, modulation::ModulationList& list)
    : parameters(parameterHandler), modulationList(list), oscillatorIndex(slot),
      syncTarget(modulation::oscillatorTarget(slot, modulation::SyncField)),
      tuneTarget(modulation::oscillatorTarget(slot, modulation::TuneField)),
      fineTuneTarget(modulation::oscillatorTarget(slot, modulation::FineTuneField)),
      volumeTarget(modulation::oscillatorTarget(slot, modulation::VolumeField)),
      pulseWidthTarget(modulation::oscillatorTarget(slot, modulation::PulseWidthField)),
      sourceId(modulation::oscillatorSource(slot))
{
}

void OscillatorWrapper::setWaveTableSources(const WaveTableSlot* waveTables, const WaveTableSlot* splineTable)
{
    waveTableSource = waveTables;
    splineSource = splineTable;
}

void OscillatorWrapper::setSyncLists(const SyncData* input, SyncData* outputList)
{
    syncInput = input;
    syncOutput = outputList;
    classic.setSyncOutput(outputList);
}

double OscillatorWrapper::noteStartPhase(int slot, int unisonSlave)
{
    if (unisonSlave < 0)
        return 1.0;
    const auto offset = kUnisonPhaseOffsets[static_cast<std::size_t>(std::min(unisonSlave, 3))];
    return (3.0 + 0.5 * slot) * offset;
}

void OscillatorWrapper::resetForNoteStart(int unisonSlave, float voiceIncrement)
{
    // Every type's classic oscillator restarts, so a later switch to classic starts cleanly.
    classic.reset(noteStartPhase(oscillatorIndex, unisonSlave), voiceIncrement);
    // Every voice and unison copy starts its table at phase 0.
    waveTable.resetForNoteStart();
    // Pending corrections, the self-sync master and the sync lists keep their state.
}

bool OscillatorWrapper::isIdle(OscillatorSyncEnum mode, const SlotModulation& modulation) const
{
    return !isSyncSource(mode) && !modulation.usedAsSource && volume <= 0.0f && modulation.volume == nullptr;
}

// The matrix returns a buffer for a target that has a slot or a pending parameter ramp, so a
// non-null buffer is what "modulated" means here.
const float* OscillatorWrapper::fetch(int field, int n, bool clip, bool locked, const OscillatorWrapper* leader)
{
    const auto at = static_cast<std::size_t>(field);
    const int target = modulation::oscillatorTarget(oscillatorIndex, field);
    const float* result = nullptr;
    bool shared = false;
    if (leader != nullptr && locked && leader->fetchedFresh[at])
    {
        const uint64_t key = modulationList.getSourceKey(target);
        shared = key != 0 && key == leader->modulationList.getSourceKey(target);
    }
    if (shared)
        result = leader->fetched[at];
    else
        result = modulationList.getModulationFor(target, n, clip);
    fetched[at] = result;
    fetchedFresh[at] = locked;
    return result;
}

SlotModulation OscillatorWrapper::gatherModulation(int n, int type, bool locked, const OscillatorWrapper* leader)
{
    SlotModulation modulation;
    modulation.sync = fetch(modulation::SyncField, n, false, locked, leader);
    modulation.pitch = fetch(modulation::TuneField, n, true, locked, leader);
    pitchFromFineTune = false;
    if (modulation.pitch == nullptr)
    {
        // Fine tune spans a semitone where tune spans three octaves; it is ignored while
        // tune is modulated.
        if (const float* fine = fetch(modulation::FineTuneField, n, false, locked, leader))
        {
            if (leader != nullptr && leader->pitchFromFineTune && fine == leader->fetched[modulation::FineTuneField])
            {
                modulation.pitch = leader->fineTuneScratch.data();
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    fineTuneScratch[static_cast<std::size_t>(i)] = fine[i] * (1.0f / 36.0f);
                modulation.pitch = fineTuneScratch.data();
            }
            pitchFromFineTune = true;
        }
    }
    modulation.pulseWidth = fetch(modulation::PulseWidthField, n, false, locked, leader);
    if (type == Spline || type == WaveTable)
    {
        modulation.waveTablePosition = fetch(modulation::WaveTablePositionField, n, false, locked, leader);
        modulation.phaseModAmount = fetch(modulation::ModField, n, false, locked, leader);
    }
    return modulation;
}

void OscillatorWrapper::calculateBlock(int n, float baseIncrement, OscillatorSyncEnum mode, const float* incrementOffsets,
    const OscillatorWrapper* leader)
{
    n = std::clamp(n, 0, kBlockSize);
    // Held for the whole slot so that an edit cannot change the matrix half-way through.
    // When an edit holds it, every target still gets a value: its last one, held over the
    // block, so a pitch never jumps by octaves while the editor works.
    const juce::ScopedTryLock listLock(modulationList.getLock());
    const bool locked = listLock.isLocked();
    fetchedFresh.fill(false);

    SlotModulation modulation;
    modulation.usedAsSource = modulationList.isSourceUsed(sourceId);
    modulation.volume = fetch(modulation::VolumeField, n, false, locked, leader);
    if (!isIdle(mode, modulation))
    {
        const SlotModulation rest = gatherModulation(n, parameters.getOscillatorType(oscillatorIndex), locked, leader);
        modulation.sync = rest.sync;
        modulation.pitch = rest.pitch;
        modulation.pulseWidth = rest.pulseWidth;
        modulation.waveTablePosition = rest.waveTablePosition;
        modulation.phaseModAmount = rest.phaseModAmount;
    }
    blockLeader = leader;
    renderBlock(n, baseIncrement, mode, incrementOffsets, modulation);
    blockLeader = nullptr;
}

void OscillatorWrapper::renderBlock(int n, float baseIncrement, OscillatorSyncEnum mode, const float* incrementOffsets,
    const SlotModulation& modulation)
{
    n = std::clamp(n, 0, kBlockSize);
    pitchFactorsFrom = nullptr;
    if (isIdle(mode, modulation))
    {
        rendered = false;
        return;
    }

    bool wrote = false;
    const int type = parameters.getOscillatorType(oscillatorIndex);
    switch (type)
    {
        case Classic:
            wrote = renderClassic(n, baseIncrement, mode, incrementOffsets, modulation);
            break;
        case Spline:
        case WaveTable:
            wrote = renderWaveTable(n, baseIncrement, type, isSyncSource(mode), modulation);
            break;
        default:
            break;
    }

    if (!wrote)
    {
        outputSilence(n, modulation.usedAsSource);
        return;
    }

    rendered = true;
    minBlep.applyToBlock(output.data(), n);

    if (modulation.usedAsSource)
        std::copy_n(output.begin(), n, sourceCopy.begin());

    if (modulation.volume != nullptr)
    {
        for (int i = 0; i < n; ++i)
            output[static_cast<std::size_t>(i)] *= volume + modulation.volume[i];
    }
    else if (volume != 1.0f)
    {
        for (int i = 0; i < n; ++i)
            output[static_cast<std::size_t>(i)] *= volume;
    }
}

// A slot that renders nothing this block must not replay the previous one, to the voice or
// to the matrix. Nothing advances: the slot resumes where it stopped.
void OscillatorWrapper::outputSilence(int n, bool usedAsSource)
{
    std::fill_n(output.begin(), n, 0.0f);
    if (usedAsSource)
        std::fill_n(sourceCopy.begin(), n, 0.0f);
    rendered = false;
}

// A spline slot plays the table rendered from its shape, a wavetable slot the table chosen for
// it; switching type switches the source, and each keeps its own table. The wavetable
// oscillator follows no input list and takes no increment offsets (a glide moves it block by
// block).
bool OscillatorWrapper::renderWaveTable(int n, float baseIncrement, int type, bool isSyncSource, const SlotModulation& modulation)
{
    waveTable.setSource(type == Spline ? splineSource : waveTableSource);

    WaveTableControls controls;
    controls.position = clampedEffective(parameters, params::osc_wt_pos(oscillatorIndex));
    controls.positionModulation = modulation.waveTablePosition;
    const int kind = choiceIndex(parameters.getEffectiveValue(params::osc_mod_type(oscillatorIndex)));
    controls.phaseModulation = kind > 0 && kind < kNumPhaseModulations ? static_cast<PhaseModulation>(kind) : PhaseModulation::Off;
    controls.phaseModAmount = clampedEffective(parameters, params::osc_mod(oscillatorIndex));
    controls.phaseModAmountModulation = modulation.phaseModAmount;

    return waveTable.calculateBlock(n, output.data(), baseIncrement, modulation.pitch, isSyncSource ? syncOutput : nullptr, controls);
}

void OscillatorWrapper::runSelfSyncMaster(int n, float baseIncrement, const float* pitchFactors)
{
    selfSync.clear();
    float* inc = masterIncrements.data();
    dsp::scaledIncrements(inc, n, baseIncrement, nullptr, pitchFactors, nullptr, kMaxIncrement);
    // A local phase: as a member, every point added would make the compiler reload it, and
    // the chain from one sample to the next would run through memory. The phase is summed
    // sample by sample: a single-precision phase summed in any other order wraps a sample
    // earlier or later now and then, and the follower's restart moves with it.
    float phase = selfSyncPhase;
    for (int i = 0; i < n; ++i)
        if (osc::advancePhase(phase, inc[i]))
            selfSync.add(i, phase / inc[i]);
    selfSyncPhase = phase;
}

const float* OscillatorWrapper::computePitchFactors(int n, const float* pitch)
{
    if (pitch == nullptr)
        return nullptr;
    // The leader's factors of the same buffer, computed this block, are these.
    if (blockLeader != nullptr && blockLeader->pitchFactorsFrom == pitch)
        return blockLeader->pitchFactors.data();
    dsp::octaveFactors(pitch, pitchFactors.data(), n);
    pitchFactorsFrom = pitch;
    return pitchFactors.data();
}

// increments[i] = scale x 8^exponent[i] x factors[i] + offsets[i], an absent buffer leaving
// its term out.
const float* OscillatorWrapper::fillIncrements(int n, float scale, const float* exponent, const float* factors,
    const float* offsets)
{
    dsp::scaledIncrements(increments.data(), n, scale, exponent, factors, offsets, kMaxIncrement);
    return increments.data();
}

bool OscillatorWrapper::renderClassic(int n, float baseIncrement, OscillatorSyncEnum mode, const float* offsets,
    const SlotModulation& modulation)
{
    if (mode == OscillatorSyncEnum::SyncInAndOut || (mode == OscillatorSyncEnum::SyncIn && syncInput == nullptr)
        || (mode == OscillatorSyncEnum::SyncOut && syncOutput == nullptr))
        return false;

    float* out = output.data();
    const float* pitch = modulation.pitch;
    classic.requestSineRecompute();
    classic.setPulseWidth(clampedEffective(parameters, params::osc_pulse_width(oscillatorIndex)), modulation.pulseWidth);

    // The osc_sync control: an internal master at the base pitch restarts the oscillator,
    // which itself runs up to three octaves higher.
    const float selfSyncAmount = clampedEffective(parameters, params::osc_sync(oscillatorIndex));
    const bool masterRuns = selfSyncAmount > 0.0f || modulation.sync != nullptr;
    // 8^pitch once per block, for the self-sync master and the follower that both move with
    // it; a sync source and a plain follower keep their own pitch and never need it.
    const bool followsPitch = masterRuns || mode == OscillatorSyncEnum::NoSync || mode == OscillatorSyncEnum::SyncIn;
    const float* pitchFactor = followsPitch ? computePitchFactors(n, pitch) : nullptr;
    if (masterRuns)
        runSelfSyncMaster(n, baseIncrement, pitchFactor);
    const float followerScale = baseIncrement * dsp::octaveFactor(selfSyncAmount);

    switch (mode)
    {
        case OscillatorSyncEnum::NoSync:
            if (!masterRuns)
            {
                if (pitch == nullptr && offsets == nullptr)
                    classic.runNoSyncLoop(n, out, clampIncrement(baseIncrement));
                else
                    classic.runLoopWithTuneMod(n, out, fillIncrements(n, baseIncrement, nullptr, pitchFactor, offsets));
            }
            else if (modulation.sync == nullptr && pitch == nullptr)
            {
                classic.runSyncInLoop(n, out, clampIncrement(followerScale), &selfSync);
            }
            else
            {
                classic.runSyncInLoopWithTuneMod(n, out, fillIncrements(n, followerScale, modulation.sync, pitchFactor, offsets), &selfSync);
            }
            break;

        // A sync source and a plain follower keep their own pitch: neither pitch modulation
        // nor the osc_sync control applies to them.
        case OscillatorSyncEnum::SyncOut:
            if (offsets == nullptr)
                classic.runSyncOutLoop(n, out, clampIncrement(baseIncrement));
            else
                classic.runSyncOutLoopWithTuneMod(n, out, fillIncrements(n, baseIncrement, nullptr, nullptr, offsets));
            break;

        case OscillatorSyncEnum::SyncIn:
            if (selfSyncAmount <= 0.0f)
            {
                if (offsets == nullptr)
                    classic.runSyncInLoop(n, out, clampIncrement(baseIncrement), syncInput);
                else
                    classic.runSyncInLoopWithTuneMod(n, out, fillIncrements(n, baseIncrement, nullptr, nullptr, offsets), syncInput);
            }
            else
            {
                selfSync.addSyncsFrom(*syncInput);
                if (pitch == nullptr && offsets == nullptr)
                    classic.runSyncInLoop(n, out, clampIncrement(followerScale), &selfSync);
                else
                    classic.runSyncInLoopWithTuneMod(n, out, fillIncrements(n, followerScale, nullptr, pitchFactor, offsets), &selfSync);
            }
            break;

        case OscillatorSyncEnum::SyncInAndOut:
            return false;
    }
    return true;
}
