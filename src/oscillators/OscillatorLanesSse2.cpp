// The oscillators' lane kernels built for SSE2 (any x86-64).
#include "oscillators/OscillatorLanes.h"
#include "oscillators/OscillatorLanesImpl.h"
#include "oscillators/PhaseShapingKernels.h"

// This is the fallback for any x86-64: osc::sawRampUntilWrap's default case picks it whenever
// neither AVX-512 nor AVX2 is active.
int osc::lanes::sawRampUntilWrapSse2(double& phase, double increment, float* out, int begin, int end)
{
    return sawRampUntilWrapFor<dsp::simd::Sse2>(phase, increment, out, begin, end);
}

int osc::lanes::sawRampUntilWrapSse2(double& phase, const float* increments, float* out, int begin, int end)
{
    return sawRampUntilWrapFor<dsp::simd::Sse2>(phase, increments, out, begin, end);
}

// Likewise, this is the default target of shapeByPowers' dispatch for the kinds that raise phases
// to a power.
void osc::lanes::shapePhasesSse2(const shaping::PowerShapingJob& job)
{
    shaping::shapePhasesFor<dsp::simd::Floats<dsp::simd::Sse2>>(job);
}
