// The oscillators' lane kernels built for AVX-512; compiled with those instructions.
#include "oscillators/OscillatorLanes.h"
#include "oscillators/OscillatorLanesImpl.h"
#include "oscillators/PhaseShapingKernels.h"

// Each batch holds one sample per lane; the loop stops before any batch whose last sample would
// reach phase 1.
int osc::lanes::sawRampUntilWrapAvx512(double& phase, double increment, float* out, int begin, int end)
{
    return sawRampUntilWrapFor<dsp::simd::Avx512>(phase, increment, out, begin, end);
}

int osc::lanes::sawRampUntilWrapAvx512(double& phase, const float* increments, float* out, int begin, int end)
{
    // Per-sample increments are summed one by one within each batch; the returned index is where
    // the caller takes over.
    return sawRampUntilWrapFor<dsp::simd::Avx512>(phase, increments, out, begin, end);
}

void osc::lanes::shapePhasesAvx512(const shaping::PowerShapingJob& job)
{
    shaping::shapePhasesFor<dsp::simd::Floats<dsp::simd::Avx512>>(job);
}
