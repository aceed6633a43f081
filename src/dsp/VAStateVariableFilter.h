#pragma once

#include "dsp/simd/Lanes.h"

// Topology-preserving state-variable filter with low-, band- and high-pass outputs.
//
// Sample: float, or a batch of lanes that runs one filter per lane.
template <typename Sample>
struct VAStateVariableFilter
{
    // The state-variable types read the cutoff as 20000 * cutoff Hz at this rate.
    static constexpr float assumedRate = 44100.0f;

    struct Coefficients
    {
        Sample g {};
        Sample damping = Sample(1.0f); // R = 1 / (2Q): 1 at resonance 0, 0 (no damping) at resonance 1
    };

    struct Outputs
    {
        Sample lowPass {}, bandPass {}, highPass {};
    };

    static Coefficients coefficients(Sample cutoff, Sample resonance)
    {
        constexpr float pi = 3.14159265f;
        const Sample hz = Sample(20000.0f) * cutoff;
        // Q = 1 / (2(1 - r)) and R = 1 / (2Q), taken in one step so r = 1 needs no infinity.
        return { dsp::simd::tan(Sample(pi) * hz / Sample(assumedRate)),
                 Sample(1.0f) - dsp::simd::clamp(resonance, Sample(0.0f), Sample(1.0f)) };
    }

    Outputs tick(Sample x, const Coefficients& c)
    {
        const Sample g = c.g, twoR = Sample(2.0f) * c.damping;
        const Sample hp = (x - (twoR + g) * s1 - s2) / (Sample(1.0f) + twoR * g + g * g);
        const Sample bp = g * hp + s1;
        s1 = bp + g * hp;
        const Sample lp = g * bp + s2;
        s2 = lp + g * bp;
        return { lp, bp, hp };
    }

    // The state in a fixed order, for moving it in and out of lanes.
    template <class Visit>
    void visitState(Visit&& visit)
    {
        visit(s1);
        visit(s2);
    }

    Sample s1 {}, s2 {};
};
