// The lane stages built for AVX2 with fused multiply-add; compiled with those instructions.
#include "dsp/simd/DcRemovalLanesImpl.h"
#include "dsp/simd/FilterLanesImpl.h"
#include "dsp/simd/IncrementLanesImpl.h"

void dsp::simd::filterLanesAvx2(const FilterLaneWork& work)
{
    runFilterLanesFor<dsp::simd::Avx2>(work);
}

void dsp::simd::removeDcLanesAvx2(const DcRemovalJob* jobs, int count, int n)
{
    removeDcLanesFor<dsp::simd::Avx2>(jobs, count, n);
}

void dsp::simd::octaveFactorsAvx2(const float* x, float* out, int n)
{
    octaveFactorsFor<dsp::simd::Avx2>(x, out, n);
}

void dsp::simd::scaledIncrementsAvx2(float* out, int n, float scale, const float* exponent, const float* factors,
                                      const float* offsets, float maxIncrement)
{
    scaledIncrementsFor<dsp::simd::Avx2>(out, n, scale, exponent, factors, offsets, maxIncrement);
}
