#pragma once

#include "dsp/simd/InstructionSet.h"

// What the lane stages hand to their per-instruction-set kernels (LaneKernels*.cpp): plain
// data only, so the wider units include nothing of the engine's classes themselves.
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

// The kernels, one build per instruction set; call them only through the run functions
// below, which pick the build for a set (no wider than the supported one).
void filterLanesSse2(const FilterLaneWork& work);
void filterLanesAvx2(const FilterLaneWork& work);
void filterLanesAvx512(const FilterLaneWork& work);
void runFilterLanes(InstructionSet set, const FilterLaneWork& work);

void octaveFactorsSse2(const float* x, float* out, int n);
void octaveFactorsAvx2(const float* x, float* out, int n);
void octaveFactorsAvx512(const float* x, float* out, int n);
void scaledIncrementsSse2(float* out, int n, float scale, const float* exponent, const float* factors, const float* offsets,
                          float maxIncrement);
void scaledIncrementsAvx2(float* out, int n, float scale, const float* exponent, const float* factors, const float* offsets,
                          float maxIncrement);
void scaledIncrementsAvx512(float* out, int n, float scale, const float* exponent, const float* factors, const float* offsets,
                            float maxIncrement);

// dsp/BlockMix.h, by instruction set.
struct BlockMixKernels
{
    void (*weightedSum)(float* out, int n, const float* const* sources, const float* gains, int count, const float* addend, bool clip);
    void (*addScaled)(float* dest, const float* source, float gain, int n);
    void (*add)(float* dest, const float* source, int n);
};
const BlockMixKernels& blockMixSse2();
const BlockMixKernels& blockMixAvx2();
const BlockMixKernels& blockMixAvx512();
} // namespace dsp::simd
