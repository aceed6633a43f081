// The wavetable reads built for AVX2 with fused multiply-add; compiled with those instructions.
#include "wavetables/WaveTableReadKernels.h"

void wavetable::readBlockAvx2(const WaveTableRead& job)
{
    readBlockFor<dsp::simd::Floats<dsp::simd::Avx2>>(job);
}
