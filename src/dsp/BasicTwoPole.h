#pragma once

#include "dsp/RationalTangent.h"

// Two cascaded one-pole low-passes; resonance blends in the difference of the two stages,
// a band-pass-like bump, rather than feeding back.
struct BasicTwoPole
{
    struct Coefficients
    {
        float g = 0.0f;
        float resonance = 0.0f;
    };

    // cutoff: fraction of the Nyquist frequency of the running rate. The recursion is stable
    // while g < 2, that is for cutoffs up to about 0.7; the voice stays below 0.28.
    static Coefficients coefficients(float cutoff, float resonance)
    {
        const float theta = cutoff > 0.999f ? 1.5692255f : cutoff * 1.5707963f;
        return { dsp::rationalTangent(theta), resonance };
    }

    float tick(float x, Coefficients c)
    {
        s1 -= (s1 - x) * c.g;
        s2 -= (s2 - s1) * c.g;
        return (s1 - s2) * 10.0f * c.resonance + (1.0f - 0.4f * c.resonance) * s2;
    }

    float s1 = 0.0f, s2 = 0.0f;
};
