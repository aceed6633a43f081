#pragma once

#include "dsp/RationalTangent.h"
#include "dsp/SaturationGain.h"

#include <algorithm>

// Four-pole transistor ladder low-pass: four zero-delay-feedback one-poles with tanh-like
// saturation on each stage and on the resonance feedback.
struct TransistorLadder
{
    struct Coefficients
    {
        float g = 0.0f; // stage gain, prewarped
        float k = 0.0f; // feedback, 0..3.6 for resonance 0..1
    };

    // cutoff: fraction of the Nyquist frequency of the running rate.
    static Coefficients coefficients(float cutoff, float resonance)
    {
        const float theta = cutoff > 0.999f ? 1.5692255f : cutoff * 1.5707963f;
        // The cap only matters for runaway resonance values; 0..1 maps to 0..3.6.
        return { dsp::rationalTangent(theta), std::min(3.6f * resonance, 36.0f) };
    }

    float tick(float x, Coefficients c)
    {
        const float g = c.g, k = c.k;

        // The half-sample average only feeds the input saturation estimate.
        const float halfStep = 0.5f * (z + x);
        z = x;

        const float t0 = dsp::saturationGain(halfStep - k * s4);
        const float t1 = dsp::saturationGain(s1);
        const float t2 = dsp::saturationGain(s2);
        const float t3 = dsp::saturationGain(s3);
        const float t4 = dsp::saturationGain(s4);

        const float g0 = 1.0f / (1.0f + g * t1);
        const float g1 = 1.0f / (1.0f + g * t2);
        const float g2 = 1.0f / (1.0f + g * t3);
        const float g3 = 1.0f / (1.0f + g * t4);

        const float f3 = g * t3 * g3;
        const float f2 = g * t2 * g2 * f3;
        const float f1 = g * t1 * g1 * f2;
        const float f0 = g * t0 * g0 * f1;

        // Solve the feedback loop for this sample's output before running the stages.
        const float y3 = (f0 * x + f1 * g0 * s1 + f2 * g1 * s2 + f3 * g2 * s3 + g3 * s4) / (1.0f + k * f0);

        const float u = t0 * (x - k * y3);
        const float y0 = t1 * g0 * (s1 + g * u);
        const float y1 = t2 * g1 * (s2 + g * y0);
        const float y2 = t3 * g2 * (s3 + g * y1);

        s1 += 2.0f * g * (u - y0);
        s2 += 2.0f * g * (y0 - y1);
        s3 += 2.0f * g * (y1 - y2);
        s4 += 2.0f * g * (y2 - t4 * y3);

        // Resonance drains the passband by 1 / (1 + k); give it back.
        return y3 * (1.0f + k);
    }

    float z = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
};
