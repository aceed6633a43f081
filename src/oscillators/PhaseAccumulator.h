#pragma once

#include "dsp/simd/Lanes.h"

namespace osc
{
// One step of a phase accumulator in cycles: advances by the increment and, past 1, wraps
// once. Returns whether it wrapped (a mask on lanes). Increments must lie in 0..1.
//
// Phase: float or double, or a batch of lanes with one accumulator each. A scalar wraps on a
// branch, which stays off the chain from one sample to the next and is rarely mispredicted;
// lanes wrap by selection.
template <typename Phase>
inline auto advancePhase(Phase& phase, Phase increment)
{
    phase += increment;
    const auto wrapped = phase >= Phase(1);
    if constexpr (dsp::simd::laneCount<Phase> == 1)
    {
        if (wrapped)
            phase -= Phase(1);
    }
    else
    {
        phase = dsp::simd::select(wrapped, phase - Phase(1), phase);
    }
    return wrapped;
}

// A naive saw (2 p - 1) from `phase`, advancing by a fixed increment per sample, written to
// out[begin..) in the lanes of the active instruction set for as long as a whole batch of
// samples passes without a wrap. Returns the first sample not written (end, or a sample at
// most a batch before the next wrap) and leaves `phase` where the saw stands before it; the
// caller steps through the wrap itself. Increments must lie in 0..1.
int sawRampUntilWrap(double& phase, double increment, float* out, int begin, int end);
// The same with an increment per sample, increments[begin..end).
int sawRampUntilWrap(double& phase, const float* increments, float* out, int begin, int end);
} // namespace osc
