#pragma once

#include "dsp/RationalTangent.h"
#include "dsp/SaturationGain.h"
#include "dsp/simd/Lanes.h"

// Two-pole low-pass with saturating resonance feedback, solved without a unit delay.
//
// Sample: float, or a batch of lanes that runs one filter per lane.
template <typename Sample>
struct Synapse2Pole
{
    struct Coefficients
    {
        Sample g {};
        Sample k {}; // feedback, 0..2.2 for resonance 0..1
    };

    // cutoff: fraction of the Nyquist frequency of the running rate. Not limited: the voice
    // never asks for more than about 0.28.
    static Coefficients coefficients(Sample cutoff, Sample resonance)
    {
        return { dsp::rationalTangent(cutoff * Sample(1.5707963f)), Sample(2.2f) * resonance };
    }

    Sample tick(Sample x, const Coefficients& c)
    {
        const Sample g = c.g, k = c.k, one(1.0f);
        const Sample t = dsp::saturationGain(k * a);
        const Sample d = k * g * g * t + g * (g + one) + g + one;

        const Sample y1 = (g * (g + one) * x + (g + one) * b - k * g * t * a) / d;
        const Sample y2 = (g * g * x + g * b + g * a + a) / d;
        const Sample feedback = t * k * y2;

        b += Sample(2.0f) * g * (x - y1 - feedback);
        a += Sample(2.0f) * g * (feedback + y1 - y2);
        return y2;
    }

    // The state in a fixed order, for moving it in and out of lanes.
    template <class Visit>
    void visitState(Visit&& visit)
    {
        visit(a);
        visit(b);
    }

    Sample a {}, b {};
};
