// The wavetable reads built for SSE2 (any x86-64).
#include "wavetables/WaveTableReadKernels.h"

void wavetable::readBlockSse2(const WaveTableRead& job)
{
    readBlockFor<dsp::simd::Floats<dsp::simd::Sse2>>(job);
}
