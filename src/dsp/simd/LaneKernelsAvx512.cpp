// The lane stages built for AVX-512; compiled with those instructions.
#include "dsp/simd/BlockMixImpl.h"
#include "dsp/simd/FilterLanesImpl.h"
#include "dsp/simd/IncrementLanesImpl.h"

void dsp::simd::filterLanesAvx512(const FilterLaneWork& work)
{
    runFilterLanesFor<dsp::simd::Avx512>(work);
}

// With 16 lanes, n = 20 runs one full batch and then 4 values through a zero-padded batch, so
// nothing past x[19] is read and nothing past out[19] is written.
void dsp::simd::octaveFactorsAvx512(const float* x, float* out, int n)
{
    octaveFactorsFor<dsp::simd::Avx512>(x, out, n);
}

void dsp::simd::scaledIncrementsAvx512(float* out, int n, float scale, const float* exponent, const float* factors,
                                      const float* offsets, float maxIncrement)
{
    // With scale 0.01, factor 2 and offset -0.03, a sample gives 0.02 - 0.03 = -0.01, and the
    // select turns it into 0.
    scaledIncrementsFor<dsp::simd::Avx512>(out, n, scale, exponent, factors, offsets, maxIncrement);
}

const dsp::simd::BlockMixKernels& dsp::simd::blockMixAvx512()
{
    // Same table layout as the other builds, so one BlockMixKernels reference can stand for any of
    // them.
    static constexpr BlockMixKernels kernels { weightedSumFor<dsp::simd::Avx512>, addScaledFor<dsp::simd::Avx512>, addFor<dsp::simd::Avx512> };
    return kernels;
}
