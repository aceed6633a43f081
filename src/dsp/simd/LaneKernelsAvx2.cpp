// The lane stages built for AVX2 with fused multiply-add; compiled with those instructions.
#include "dsp/simd/BlockMixImpl.h"
#include "dsp/simd/FilterLanesImpl.h"
#include "dsp/simd/IncrementLanesImpl.h"

// Filters every channel of the work with the 8-lane template; callers go through runFilterLanes,
// which keeps the set within what the processor supports.
void dsp::simd::filterLanesAvx2(const FilterLaneWork& work)
{
    runFilterLanesFor<dsp::simd::Avx2>(work);
}

void dsp::simd::octaveFactorsAvx2(const float* x, float* out, int n)
{
    octaveFactorsFor<dsp::simd::Avx2>(x, out, n);
}

// A null array drops its term; any result at or below 0, NaN included, becomes 0, and any above
// maxIncrement clips to it.
void dsp::simd::scaledIncrementsAvx2(float* out, int n, float scale, const float* exponent, const float* factors,
                                      const float* offsets, float maxIncrement)
{
    scaledIncrementsFor<dsp::simd::Avx2>(out, n, scale, exponent, factors, offsets, maxIncrement);
}

const dsp::simd::BlockMixKernels& dsp::simd::blockMixAvx2()
{
    // Function-local constant data, so the returned reference stays valid; the order follows the
    // BlockMixKernels fields.
    static constexpr BlockMixKernels kernels { weightedSumFor<dsp::simd::Avx2>, addScaledFor<dsp::simd::Avx2>, addFor<dsp::simd::Avx2> };
    return kernels;
}
