// The lane stages built for AVX-512; compiled with those instructions.
#include "dsp/simd/DcRemovalLanesImpl.h"
#include "dsp/simd/FilterLanesImpl.h"

void dsp::simd::filterLanesAvx512(const FilterLaneWork& work)
{
    runFilterLanesFor<dsp::simd::Avx512>(work);
}

void dsp::simd::removeDcLanesAvx512(const DcRemovalJob* jobs, int count, int n)
{
    removeDcLanesFor<dsp::simd::Avx512>(jobs, count, n);
}
