#pragma once

#include "dsp/MultiModeFilter.h"

#include <array>

class ParameterHandler;
struct FilterLaneJob;
namespace modulation
{
class ModulationList;
}

// What the voice's filter step reads each block.
struct VoiceFilterInputs
{
    // Effective parameter values, 0..1.
    float cutoff = 0.0f;
    float resonance = 0.0f;
    float overdrive = 0.0f;
    float keyTrack = 0.0f;

    // n samples of unclipped matrix modulation each, or null when the target is not modulated.
    const float* cutoffModulation = nullptr;
    const float* resonanceModulation = nullptr;
    const float* overdriveModulation = nullptr;

    int note = 64;                 // the voice's MIDI note
    double hostSampleRate = 44100.0; // the voice rate is four times this

    // Reads the four filter parameters through the effective-value rule and fetches the
    // cutoff, resonance and drive modulation for n samples.
    static VoiceFilterInputs read(const ParameterHandler& parameters, modulation::ModulationList& modulations,
                                  int note, int n, double hostSampleRate);
};

// Which MultiModeFilter block operation a block goes through.
enum class FilterEntryPoint
{
    Static,                // nothing modulated
    CutoffModulated,       // only the cutoff varies per sample
    FullMod,               // cutoff and resonance vary, drive fixed
    FullModWithDrive,      // cutoff, resonance and drive vary
};

// A block's filter settings as the models take them: cutoffs already scaled to a fraction of
// the Nyquist frequency of the voice rate. Only the arrays the entry point reads are filled.
struct FilterControls
{
    static constexpr int maxBlockSize = MultiModeFilter::maxBlockSize;

    FilterEntryPoint entryPoint = FilterEntryPoint::Static;
    float cutoff = 0.0f;
    float resonance = 0.0f;
    float drive = 0.0f;
    std::array<float, maxBlockSize> cutoffs {};
    std::array<float, maxBlockSize> resonances {};
    std::array<float, maxBlockSize> drives {};
};

namespace dsp
{
// Cutoff parameter moved by key tracking: key track 1 shifts it by -1..+1 across the keyboard,
// centred on note 64.
float keyTrackedCutoff(float cutoff, float keyTrack, int note);

// Lowest squared cutoff a modulated cutoff may reach: a 10 Hz one-pole gain at twice the host
// rate, which puts the models near 4 Hz.
float modulatedCutoffFloor(double hostSampleRate);

// Maps one block's inputs (n <= 256) to the filter's entry point and controls. Drive applies
// to the ladder and two-pole types only.
void planFilterControls(const VoiceFilterInputs& inputs, int filterType, int n, FilterControls& controls);
} // namespace dsp

// The voice's stereo filter step: the left channel always, the right one only while the voice
// renders two channels. Both channels share one type.
class VoiceFilter
{
public:
    // Any thread, under the voice's lock; takes effect at the next block.
    void setType(int type);
    int getType() const { return left.getType(); }

    // Rendering thread. right is null while the voice is mono. Blocks longer than 256 samples
    // are filtered in 256-sample pieces.
    void process(float* leftSamples, float* rightSamples, int n, const VoiceFilterInputs& inputs);

    // The same in two steps, so that the filters of many voices can run together
    // (dsp/FilterLanes.h): plan the controls of a piece of n <= 256 samples, then hand out the
    // piece's work, one job per channel that runs. Returns the number of jobs (1 or 2).
    void plan(int n, const VoiceFilterInputs& inputs);
    int jobs(float* leftSamples, float* rightSamples, FilterLaneJob* out);

    // Rendering thread: silences both channels' models.
    void clearState();
    // Rebuilds both channels for their current type before the next block.
    void onSampleRateChange();

    MultiModeFilter& channel(int index) { return index == 0 ? left : right; }

private:
    MultiModeFilter left, right;
    FilterControls controls;
};
