// The lane stages built for SSE2 (any x86-64).
#include "dsp/simd/DcRemovalLanesImpl.h"
#include "dsp/simd/FilterLanesImpl.h"
#include "dsp/simd/IncrementLanesImpl.h"

void dsp::simd::filterLanesSse2(const FilterLaneWork& work)
{
    runFilterLanesFor<dsp::simd::Sse2>(work);
}

void dsp::simd::removeDcLanesSse2(const DcRemovalJob* jobs, int count, int n)
{
    removeDcLanesFor<dsp::simd::Sse2>(jobs, count, n);
}

void dsp::simd::octaveFactorsSse2(const float* x, float* out, int n)
{
    octaveFactorsFor<dsp::simd::Sse2>(x, out, n);
}

void dsp::simd::scaledIncrementsSse2(float* out, int n, float scale, const float* exponent, const float* factors,
                                      const float* offsets, float maxIncrement)
{
    scaledIncrementsFor<dsp::simd::Sse2>(out, n, scale, exponent, factors, offsets, maxIncrement);
}
