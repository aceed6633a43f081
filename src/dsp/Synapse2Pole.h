#pragma once

#include "dsp/RationalTangent.h"
#include "dsp/SaturationGain.h"

// Two-pole low-pass with saturating resonance feedback, solved without a unit delay.
struct Synapse2Pole
{
    struct Coefficients
    {
        float g = 0.0f;
        float k = 0.0f; // feedback, 0..2.2 for resonance 0..1
    };

    // cutoff: fraction of the Nyquist frequency of the running rate. Not limited: the voice
    // never asks for more than about 0.28.
    static Coefficients coefficients(float cutoff, float resonance)
    {
        return { dsp::rationalTangent(cutoff * 1.5707963f), 2.2f * resonance };
    }

    float tick(float x, Coefficients c)
    {
        const float g = c.g, k = c.k;
        const float t = dsp::saturationGain(k * a);
        const float d = k * g * g * t + g * (g + 1.0f) + g + 1.0f;

        const float y1 = (g * (g + 1.0f) * x + (g + 1.0f) * b - k * g * t * a) / d;
        const float y2 = (g * g * x + g * b + g * a + a) / d;
        const float feedback = t * k * y2;

        b += 2.0f * g * (x - y1 - feedback);
        a += 2.0f * g * (feedback + y1 - y2);
        return y2;
    }

    float a = 0.0f, b = 0.0f;
};
