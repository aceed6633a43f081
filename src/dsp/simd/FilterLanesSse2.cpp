// The lane filter stage built for SSE2 (any x86-64).
#include "dsp/simd/FilterLanesImpl.h"

void dsp::simd::filterLanesSse2(const FilterLaneWork& work)
{
    runFilterLanesFor<dsp::simd::Sse2>(work);
}
