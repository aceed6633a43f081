// The lane stages built for SSE2 (any x86-64).
#include "dsp/simd/BlockMixImpl.h"
#include "dsp/simd/FilterLanesImpl.h"
#include "dsp/simd/IncrementLanesImpl.h"

void dsp::simd::filterLanesSse2(const FilterLaneWork& work)
{
    // The 4-lane baseline that every x86-64 processor runs, picked when no wider set is supported
    // or a cap is in place.
    runFilterLanesFor<dsp::simd::Sse2>(work);
}

void dsp::simd::octaveFactorsSse2(const float* x, float* out, int n)
{
    // With 4 lanes, n = 6 runs one full batch and then a padded batch holding the last 2 values.
    octaveFactorsFor<dsp::simd::Sse2>(x, out, n);
}

void dsp::simd::scaledIncrementsSse2(float* out, int n, float scale, const float* exponent, const float* factors,
                                      const float* offsets, float maxIncrement)
{
    // The switch inside picks one of eight builds from which arrays are non-null: factors and
    // offsets alone give case 3.
    scaledIncrementsFor<dsp::simd::Sse2>(out, n, scale, exponent, factors, offsets, maxIncrement);
}

const dsp::simd::BlockMixKernels& dsp::simd::blockMixSse2()
{
    // Holds the same three kernels as the wider units, only compiled for 4 lanes.
    static constexpr BlockMixKernels kernels { weightedSumFor<dsp::simd::Sse2>, addScaledFor<dsp::simd::Sse2>, addFor<dsp::simd::Sse2> };
    return kernels;
}
