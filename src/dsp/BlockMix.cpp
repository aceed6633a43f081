/*
 * Forwards each block mix to the kernel table of the instruction set active at the call, so the
 * same arguments run in SSE2, AVX2 or AVX-512 lanes.
 */
#include "dsp/BlockMix.h"

#include "dsp/simd/LaneWork.h"

namespace
{
// The table is chosen again on every call rather than cached. Any set other than AVX-512 or AVX2
// falls back to SSE2.
const dsp::simd::BlockMixKernels& kernels()
{
    switch (dsp::simd::activeInstructionSet())
    {
        case dsp::simd::InstructionSet::Avx512: return dsp::simd::blockMixAvx512();
        case dsp::simd::InstructionSet::Avx2: return dsp::simd::blockMixAvx2();
        default: return dsp::simd::blockMixSse2();
    }
}
} // namespace

namespace dsp
{
void weightedSum(float* out, int n, const float* const* sources, const float* gains, int count, const float* addend, bool clip)
{
    kernels().weightedSum(out, n, sources, gains, count, addend, clip);
}

void addScaled(float* dest, const float* source, float gain, int n)
{
    kernels().addScaled(dest, source, gain, n);
}

void add(float* dest, const float* source, int n)
{
    kernels().add(dest, source, n);
}
} // namespace dsp
