/*
 * Runs each of a voice's five spline LFOs over one block. setMode and startNote decide how a note
 * starts the phase. syncToHostIfNeeded places host-synced LFOs by the song position once for each
 * request that needSync flags. fill picks a splinelfo kernel by mode and state and stores the
 * advanced phase back. Free-running LFOs read the shared phases instead of their own. A finished
 * one-shot repeats its held value until startNote clears finished.
 */
#include "splines/SplineEnvelopeWrapper.h"

#include "splines/SplineLfoKernels.h"

#include <algorithm>
#include <cmath>

void SplineEnvelopeWrapper::setMode(int k, int value)
{
    // Any value outside 0..3 becomes hostSynced, so mode always names a CycleMode.
    mode[static_cast<size_t>(k)] = value >= hostSynced && value <= freeRunning ? value : hostSynced;
}

void SplineEnvelopeWrapper::startNote(int k, const Transport& transport, double beatsPerCycle)
{
    const auto lfo = static_cast<size_t>(k);
    // The free-running phase is shared, so note start leaves this LFO's phase and flags untouched.
    if (mode[lfo] == freeRunning)
        return;
    // A host-synced LFO keeps its phase here while the host plays; setting needSync below makes
    // the first fill place it by that block's position. In every other case the phase restarts at
    // 0.
    if (!syncToHostIfNeeded(k, transport, beatsPerCycle))
        phase[lfo] = 0.0;
    needSync[lfo] = true;
    finished[lfo] = false;
}

void SplineEnvelopeWrapper::resyncToHost()
{
    needSync.fill(true);
}

bool SplineEnvelopeWrapper::syncToHostIfNeeded(int k, const Transport& transport, double beatsPerCycle)
{
    const auto lfo = static_cast<size_t>(k);
    if (mode[lfo] != hostSynced || !transport.playing)
        return false;
    if (!needSync[lfo])
        return true;
    needSync[lfo] = false;

    // A period that is not positive or not finite falls back to one beat.
    const double beats = beatsPerCycle > 0.0 && std::isfinite(beatsPerCycle) ? beatsPerCycle : 1.0;
    period[lfo] = beats;
    // For example, ppq 5.5 over 2 beats gives fmod 1.5, so placed is 0.75. A negative position
    // keeps its sign: -0.5 over 2 gives -0.25, which the loop lifts to 0.75.
    double placed = std::fmod(transport.ppqPosition, beats) / beats;
    if (!std::isfinite(placed))
        placed = 0.0;
    while (placed < 0.0)
        placed += 1.0;
    phase[lfo] = placed;
    return true;
}

void SplineEnvelopeWrapper::fill(int k, int n, const Block& block, const Transport& transport)
{
    const auto lfo = static_cast<size_t>(k);
    // n is clamped to the 256 values of an output array, so no kernel writes past it.
    n = std::clamp(n, 0, maxBlockSize);
    float* out = output[lfo].data();
    if (block.table == nullptr || block.tableLength < 1)
    {
        std::fill_n(out, n, 0.0f);
        return;
    }

    // This placing happens before the mode branch, so a requested sync takes effect on the very
    // block being filled.
    syncToHostIfNeeded(k, transport, block.beatsPerCycle);

    if (mode[lfo] == freeRunning)
    {
        if (block.freeRunningPhases != nullptr)
            splinelfo::fillAtPhases(out, n, block.table, block.tableLength, block.freeRunningPhases);
        else
            std::fill_n(out, n, 0.0f);
        return;
    }
    if (finished[lfo])
    {
        std::fill_n(out, n, heldValue[lfo]);
        return;
    }
    // Without increments the phase does not advance, and the whole block holds the value at the
    // current phase.
    if (block.increments == nullptr)
    {
        std::fill_n(out, n, splinelfo::lookup(block.table, block.tableLength, splinelfo::wrap(phase[lfo])));
        return;
    }
    // When the one-shot finishes, it returns the phase minus 1, and finished stays set for later
    // blocks.
    if (mode[lfo] == noteTriggeredOneShot)
        phase[lfo] = splinelfo::fillOneShot(out, n, block.table, block.tableLength, phase[lfo], block.increments, finished[lfo], heldValue[lfo]);
    else
        phase[lfo] = splinelfo::fillLooping(out, n, block.table, block.tableLength, phase[lfo], block.increments);
}
