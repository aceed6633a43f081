// The wavetable reads built for AVX-512; compiled with those instructions.
#include "wavetables/WaveTableReadKernels.h"

void wavetable::readBlockAvx512(const WaveTableRead& job)
{
    readBlockFor<dsp::simd::Floats<dsp::simd::Avx512>>(job);
}
