// The lane filter stage built for AVX-512; compiled with those instructions.
#include "dsp/simd/FilterLanesImpl.h"

void dsp::simd::filterLanesAvx512(const FilterLaneWork& work)
{
    runFilterLanesFor<dsp::simd::Avx512>(work);
}
