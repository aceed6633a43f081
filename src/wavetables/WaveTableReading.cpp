/*
 * Picks, at every call, the build of the block reader or the position smoother for the active
 * instruction set. SSE2 serves every set other than AVX-512 and AVX2.
 */
#include "wavetables/WaveTableReading.h"

#include "dsp/simd/InstructionSet.h"

void wavetable::readBlock(const WaveTableRead& job)
{
    switch (dsp::simd::activeInstructionSet())
    {
        case dsp::simd::InstructionSet::Avx512: readBlockAvx512(job); break;
        case dsp::simd::InstructionSet::Avx2: readBlockAvx2(job); break;
        default: readBlockSse2(job); break;
    }
}

// first and second hold the two stages' states and are updated in place, so the next block
// continues from them.
void wavetable::smoothPositions(float* targets, int n, float& first, float& second, float c, float keep)
{
    switch (dsp::simd::activeInstructionSet())
    {
        case dsp::simd::InstructionSet::Avx512: smoothPositionsAvx512(targets, n, first, second, c, keep); break;
        case dsp::simd::InstructionSet::Avx2: smoothPositionsAvx2(targets, n, first, second, c, keep); break;
        default: smoothPositionsSse2(targets, n, first, second, c, keep); break;
    }
}
