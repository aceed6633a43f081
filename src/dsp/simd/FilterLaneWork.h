#pragma once

#include "dsp/simd/InstructionSet.h"

// What the lane filter stage hands to its per-instruction-set kernels: plain data only, so the
// wider units include nothing of the filter classes themselves.
namespace dsp::simd
{
// One filter channel's block: its samples, its controls and its model's state.
struct FilterLaneInput
{
    float* samples = nullptr; // n samples, filtered in place
    // Fixed controls, each used when its per-sample array is null: cutoff as a fraction of
    // the Nyquist frequency of the running rate, resonance 0..1, drive 0..2.
    float cutoff = 0.0f, resonance = 0.0f, drive = 0.0f;
    const float* cutoffs = nullptr;
    const float* resonances = nullptr;
    const float* drives = nullptr;
    float* state = nullptr; // the model's state in the order of its visitState, updated
};

// Channels that all run the filter model of `type` (1..7, see dsp/FilterType.h) over n samples.
struct FilterLaneWork
{
    int type = 0;
    int n = 0;
    FilterLaneInput* inputs = nullptr;
    int count = 0;
};

// The kernels, one build per instruction set; call them only through runFilterLanes.
void filterLanesSse2(const FilterLaneWork& work);
void filterLanesAvx2(const FilterLaneWork& work);
void filterLanesAvx512(const FilterLaneWork& work);

// The build for the set (no wider than the supported one).
void runFilterLanes(InstructionSet set, const FilterLaneWork& work);
} // namespace dsp::simd
