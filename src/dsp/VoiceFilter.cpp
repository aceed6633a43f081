/*
 * Turns a voice's filter parameters and modulation into per-piece controls and runs both channels'
 * filter models on them. planFilterControls() picks the entry point that covers what is modulated
 * and fills only the arrays that entry point reads. process() cuts a block into pieces of at most
 * maxBlockSize samples, then plans each piece and hands one lane job per channel to filterInLanes.
 * Both jobs point at the one controls member, so a piece's jobs must finish before the next plan
 * overwrites it.
 */
#include "dsp/VoiceFilter.h"

#include "dsp/FilterLanes.h"
#include "dsp/RationalTangent.h"
#include "parameters/ModulationList.h"
#include "parameters/ParameterHandler.h"

#include <algorithm>
#include <cmath>

namespace
{
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The models take the cutoff relative to the Nyquist frequency of the voice rate; the
// parameter squared is relative to 22050 Hz.
float cutoffScale(double hostSampleRate)
{
    // Example: at a 44100 Hz host the voice runs at 176400 Hz, whose Nyquist is 88200 Hz, so the
    // scale is 22050 / 88200 = 0.25; at 48000 Hz it is about 0.23.
    return static_cast<float>(44100.0 / (4.0 * hostSampleRate));
}
} // namespace

VoiceFilterInputs VoiceFilterInputs::read(const ParameterHandler& parameters, modulation::ModulationList& modulations,
                                          int note, int n, double hostSampleRate)
{
    VoiceFilterInputs inputs;
    inputs.cutoff = static_cast<float>(parameters.getEffectiveValue(params::filter_cutoff));
    inputs.resonance = static_cast<float>(parameters.getEffectiveValue(params::filter_resonance));
    inputs.overdrive = static_cast<float>(parameters.getEffectiveValue(params::filter_overdrive));
    inputs.keyTrack = static_cast<float>(parameters.getEffectiveValue(params::filter_key_track));
    inputs.cutoffModulation = modulations.getModulationFor(modulation::FilterCutoff, n, false);
    inputs.resonanceModulation = modulations.getModulationFor(modulation::FilterResonance, n, false);
    inputs.overdriveModulation = modulations.getModulationFor(modulation::FilterDrive, n, false);
    inputs.note = note;
    inputs.hostSampleRate = hostSampleRate;
    return inputs;
}

namespace dsp
{
float keyTrackedCutoff(float cutoff, float keyTrack, int note)
{
    // Out-of-range notes are pulled into 0..127, so the offset stays within -1..+0.984 times
    // keyTrack; cutoff 0.5, key track 0.5 and note 96 give 0.5 + 0.5 * 0.5 = 0.75.
    const float key = static_cast<float>(std::clamp(note, 0, 127));
    return clamp01(cutoff + keyTrack * (2.0f * key / 128.0f - 1.0f));
}

float modulatedCutoffFloor(double hostSampleRate)
{
    // At 44100 Hz the fraction is 10 / 88200, about 1.13e-4, so theta and the returned gain are
    // both about 1.78e-4.
    return static_cast<float>(rationalTangentOfFraction(10.0 / (2.0 * hostSampleRate)));
}

void planFilterControls(const VoiceFilterInputs& in, int filterType, int n, FilterControls& out)
{
    n = std::clamp(n, 0, FilterControls::maxBlockSize);
    const float scale = cutoffScale(in.hostSampleRate);
    const float base = keyTrackedCutoff(clamp01(in.cutoff), clamp01(in.keyTrack), in.note);
    const bool drives = filter::takesDrive(filterType);
    // Types without drive get 0 here and a null drive modulation below, so they never reach
    // FullModWithDrive.
    const float drive = drives ? 2.0f * clamp01(in.overdrive) : 0.0f;

    const float* cutoffMod = in.cutoffModulation;
    const float* resonanceMod = in.resonanceModulation;
    const float* driveMod = drives ? in.overdriveModulation : nullptr;

    // The scalar fields are set on every path; parameter 0.5 squares to 0.25, which at a 44100 Hz
    // host is 0.0625 of the voice Nyquist.
    out.cutoff = base * base * scale;
    out.resonance = clamp01(in.resonance);
    out.drive = drive;

    if (cutoffMod == nullptr && resonanceMod == nullptr && driveMod == nullptr)
    {
        // Unmodulated: no floor, so cutoff 0 closes the filter completely.
        out.entryPoint = FilterEntryPoint::Static;
        return;
    }

    const float floor = modulatedCutoffFloor(in.hostSampleRate);

    if (resonanceMod == nullptr && driveMod == nullptr)
    {
        // The floor applies before squaring, so a sum below zero stays closed at the floor.
        out.entryPoint = FilterEntryPoint::CutoffModulated;
        // With the floor near 1.78e-4 at 44100 Hz, lowest is about 0.0133, whose square is the
        // floor again.
        const float lowest = std::sqrt(floor);
        for (int i = 0; i < n; ++i)
        {
            const float v = std::clamp(base + cutoffMod[i], lowest, 1.0f);
            out.cutoffs[static_cast<size_t>(i)] = v * v * scale;
        }
        return;
    }

    // Here the floor applies after squaring: a sum below zero opens the filter again.
    for (int i = 0; i < n; ++i)
    {
        // A negative sum squares to a positive cutoff: base 0.2 with modulation -0.5 gives -0.3,
        // squared 0.09, above the 0.04 of base alone.
        const float v = cutoffMod != nullptr ? base + cutoffMod[i] : base;
        out.cutoffs[static_cast<size_t>(i)] = std::clamp(v * v, floor, 1.0f) * scale;
    }

    for (int i = 0; i < n; ++i)
        out.resonances[static_cast<size_t>(i)] = resonanceMod != nullptr ? clamp01(out.resonance + resonanceMod[i]) : out.resonance;

    if (driveMod == nullptr)
    {
        out.entryPoint = FilterEntryPoint::FullMod;
        return;
    }

    out.entryPoint = FilterEntryPoint::FullModWithDrive;
    // Drive modulation counts double, like the parameter: overdrive 0.5 (drive 1) with modulation
    // -0.25 gives 1 - 0.5 = 0.5, limited to 0..2.
    for (int i = 0; i < n; ++i)
        out.drives[static_cast<size_t>(i)] = std::clamp(drive + 2.0f * driveMod[i], 0.0f, 2.0f);
}
} // namespace dsp

void VoiceFilter::setType(int type)
{
    left.setType(type);
    right.setType(type);
}

void VoiceFilter::clearState()
{
    left.clearState();
    right.clearState();
}

void VoiceFilter::onSampleRateChange()
{
    left.onSampleRateChange();
    right.onSampleRateChange();
}

void VoiceFilter::process(float* leftSamples, float* rightSamples, int n, const VoiceFilterInputs& inputs)
{
    // The one controls buffer serves every piece, so each piece is planned and filtered before the
    // next is planned.
    for (int start = 0; start < n; start += FilterControls::maxBlockSize)
    {
        const int length = std::min(n - start, FilterControls::maxBlockSize);
        VoiceFilterInputs piece = inputs;
        // Each pointer moves with the piece, so sample i of the piece reads modulation sample
        // start + i; null pointers stay null.
        for (const float** mod : { &piece.cutoffModulation, &piece.resonanceModulation, &piece.overdriveModulation })
            if (*mod != nullptr)
                *mod += start;

        plan(length, piece);
        FilterLaneJob pieceJobs[2];
        const int count = jobs(leftSamples + start, rightSamples != nullptr ? rightSamples + start : nullptr, pieceJobs);
        dsp::filterInLanes(pieceJobs, count, length);
    }
}

void VoiceFilter::plan(int n, const VoiceFilterInputs& inputs)
{
    dsp::planFilterControls(inputs, getType(), n, controls);
}

int VoiceFilter::jobs(float* leftSamples, float* rightSamples, FilterLaneJob* out)
{
    // Both jobs share this voice's controls; the right job exists only when a right buffer is
    // given.
    out[0] = { &left, leftSamples, &controls };
    if (rightSamples == nullptr)
        return 1;
    out[1] = { &right, rightSamples, &controls };
    return 2;
}
