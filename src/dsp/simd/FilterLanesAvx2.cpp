// The lane filter stage built for AVX2 with fused multiply-add; compiled with those instructions.
#include "dsp/simd/FilterLanesImpl.h"

void dsp::simd::filterLanesAvx2(const FilterLaneWork& work)
{
    runFilterLanesFor<dsp::simd::Avx2>(work);
}
