/*
 * Forwards the block forms of 8^x to the kernel of the instruction set active at each call. Any
 * set other than AVX-512 or AVX2 takes SSE2.
 */
#include "dsp/FastExp2.h"

#include "dsp/simd/LaneWork.h"

namespace dsp
{
void octaveFactors(const float* x, float* out, int n)
{
    switch (simd::activeInstructionSet())
    {
        case simd::InstructionSet::Avx512: simd::octaveFactorsAvx512(x, out, n); break;
        case simd::InstructionSet::Avx2: simd::octaveFactorsAvx2(x, out, n); break;
        default: simd::octaveFactorsSse2(x, out, n); break;
    }
}

// All arguments pass through unchanged, so leaving out null buffers' terms and holding to
// maxIncrement happen in the chosen kernel.
void scaledIncrements(float* out, int n, float scale, const float* exponent, const float* factors, const float* offsets,
                      float maxIncrement)
{
    switch (simd::activeInstructionSet())
    {
        case simd::InstructionSet::Avx512: simd::scaledIncrementsAvx512(out, n, scale, exponent, factors, offsets, maxIncrement); break;
        case simd::InstructionSet::Avx2: simd::scaledIncrementsAvx2(out, n, scale, exponent, factors, offsets, maxIncrement); break;
        default: simd::scaledIncrementsSse2(out, n, scale, exponent, factors, offsets, maxIncrement); break;
    }
}
} // namespace dsp
