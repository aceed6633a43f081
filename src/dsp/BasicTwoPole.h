#pragma once

#include "dsp/RationalTangent.h"
#include "dsp/simd/Lanes.h"

// Two cascaded one-pole low-passes; resonance blends in the difference of the two stages,
// a band-pass-like bump, rather than feeding back.
//
// Sample: float, or a batch of lanes that runs one filter per lane.
template <typename Sample>
struct BasicTwoPole
{
    struct Coefficients
    {
        Sample g {};
        Sample resonance {};
    };

    // cutoff: fraction of the Nyquist frequency of the running rate. The recursion is stable
    // while g < 2, that is for cutoffs up to about 0.7; the voice stays below 0.28.
    static Coefficients coefficients(Sample cutoff, Sample resonance)
    {
        const Sample theta = dsp::simd::select(cutoff > Sample(0.999f), Sample(1.5692255f), cutoff * Sample(1.5707963f));
        return { dsp::rationalTangent(theta), resonance };
    }

    Sample tick(Sample x, const Coefficients& c)
    {
        s1 -= (s1 - x) * c.g;
        s2 -= (s2 - s1) * c.g;
        return (s1 - s2) * Sample(10.0f) * c.resonance + (Sample(1.0f) - Sample(0.4f) * c.resonance) * s2;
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
