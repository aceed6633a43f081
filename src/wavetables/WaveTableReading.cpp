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
