// The wavetable reads built for SSE2 (any x86-64).
#include "wavetables/PositionSmoother.h"
#include "wavetables/WaveTableReadKernels.h"

// Each entry point here instantiates a shared kernel template with the SSE2 float type, as the
// AVX2 and AVX-512 files do for their instruction sets.
void wavetable::readBlockSse2(const WaveTableRead& job)
{
    readBlockFor<dsp::simd::Floats<dsp::simd::Sse2>>(job);
}

void wavetable::smoothPositionsSse2(float* targets, int n, float& first, float& second, float c, float keep)
{
    smoothPositionsFor<dsp::simd::Floats<dsp::simd::Sse2>>(targets, n, first, second, c, keep);
}
