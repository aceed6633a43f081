/*
 * Routes each saw-ramp call to the lane kernel of the instruction set that
 * dsp::simd::activeInstructionSet reports, with SSE2 for anything else. Both overloads keep one
 * contract: phase is updated in place and the first unwritten sample index is returned, so the
 * caller steps through the wrap itself.
 */
#include "oscillators/PhaseAccumulator.h"

#include "dsp/simd/InstructionSet.h"
#include "oscillators/OscillatorLanes.h"

namespace osc
{
int sawRampUntilWrap(double& phase, double increment, float* out, int begin, int end)
{
    switch (dsp::simd::activeInstructionSet())
    {
        case dsp::simd::InstructionSet::Avx512: return lanes::sawRampUntilWrapAvx512(phase, increment, out, begin, end);
        case dsp::simd::InstructionSet::Avx2: return lanes::sawRampUntilWrapAvx2(phase, increment, out, begin, end);
        default: return lanes::sawRampUntilWrapSse2(phase, increment, out, begin, end);
    }
}

int sawRampUntilWrap(double& phase, const float* increments, float* out, int begin, int end)
{
    switch (dsp::simd::activeInstructionSet())
    {
        case dsp::simd::InstructionSet::Avx512: return lanes::sawRampUntilWrapAvx512(phase, increments, out, begin, end);
        case dsp::simd::InstructionSet::Avx2: return lanes::sawRampUntilWrapAvx2(phase, increments, out, begin, end);
        default: return lanes::sawRampUntilWrapSse2(phase, increments, out, begin, end);
    }
}
} // namespace osc
