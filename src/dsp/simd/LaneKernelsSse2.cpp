// The lane stages built for SSE2 (any x86-64).
#include "dsp/simd/DcRemovalLanesImpl.h"
#include "dsp/simd/FilterLanesImpl.h"

void dsp::simd::filterLanesSse2(const FilterLaneWork& work)
{
    runFilterLanesFor<dsp::simd::Sse2>(work);
}

void dsp::simd::removeDcLanesSse2(const DcRemovalJob* jobs, int count, int n)
{
    removeDcLanesFor<dsp::simd::Sse2>(jobs, count, n);
}
