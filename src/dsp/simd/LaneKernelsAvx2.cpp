// The lane stages built for AVX2 with fused multiply-add; compiled with those instructions.
#include "dsp/simd/DcRemovalLanesImpl.h"
#include "dsp/simd/FilterLanesImpl.h"

void dsp::simd::filterLanesAvx2(const FilterLaneWork& work)
{
    runFilterLanesFor<dsp::simd::Avx2>(work);
}

void dsp::simd::removeDcLanesAvx2(const DcRemovalJob* jobs, int count, int n)
{
    removeDcLanesFor<dsp::simd::Avx2>(jobs, count, n);
}
