// The wavetable reads built for AVX2 with fused multiply-add; compiled with those instructions.
#include "wavetables/PositionSmoother.h"
#include "wavetables/WaveTableReadKernels.h"

void wavetable::readBlockAvx2(const WaveTableRead& job)
{
    readBlockFor<dsp::simd::Floats<dsp::simd::Avx2>>(job);
}

void wavetable::smoothPositionsAvx2(float* targets, int n, float& first, float& second, float c, float keep)
{
    smoothPositionsFor<dsp::simd::Floats<dsp::simd::Avx2>>(targets, n, first, second, c, keep);
}
