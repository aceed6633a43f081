// The oscillators' lane kernels built for AVX2 with fused multiply-add; compiled with those instructions.
#include "oscillators/OscillatorLanes.h"
#include "oscillators/OscillatorLanesImpl.h"
#include "oscillators/PhaseShapingKernels.h"

int osc::lanes::sawRampUntilWrapAvx2(double& phase, double increment, float* out, int begin, int end)
{
    return sawRampUntilWrapFor<dsp::simd::Avx2>(phase, increment, out, begin, end);
}

int osc::lanes::sawRampUntilWrapAvx2(double& phase, const float* increments, float* out, int begin, int end)
{
    return sawRampUntilWrapFor<dsp::simd::Avx2>(phase, increments, out, begin, end);
}

void osc::lanes::shapePhasesAvx2(const shaping::PowerShapingJob& job)
{
    shaping::shapePhasesFor<dsp::simd::Floats<dsp::simd::Avx2>>(job);
}
