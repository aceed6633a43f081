// The wavetable reads built for AVX-512; compiled with those instructions.
#include "wavetables/PositionSmoother.h"
#include "wavetables/WaveTableReadKernels.h"

void wavetable::readBlockAvx512(const WaveTableRead& job)
{
    readBlockFor<dsp::simd::Floats<dsp::simd::Avx512>>(job);
}

void wavetable::smoothPositionsAvx512(float* targets, int n, float& first, float& second, float c, float keep)
{
    smoothPositionsFor<dsp::simd::Floats<dsp::simd::Avx512>>(targets, n, first, second, c, keep);
}
