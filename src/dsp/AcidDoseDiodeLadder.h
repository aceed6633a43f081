#pragma once

#include "dsp/RationalTangent.h"

#include <algorithm>
#include <array>

// Four-pole diode ladder low-pass. Each stage's gain sags with its own state, between 0.8 and
// 1, and the resonance feedback is a clipped cubic of a predicted output.
struct AcidDoseDiodeLadder
{
    struct Coefficients
    {
        float g = 0.0f;
        float k = 0.0f; // feedback, 0..3.356 for resonance 0..1
    };

    // cutoff: fraction of the Nyquist frequency of the running rate.
    static Coefficients coefficients(float cutoff, float resonance)
    {
        const double theta = cutoff > 0.99f ? 1.5550883785072287 : static_cast<double>(cutoff) * 1.57079632679489661923;
        return { static_cast<float>(dsp::rationalTangent(theta)), 3.356f * resonance };
    }

    // What the output is multiplied by to make up for the level the feedback takes: 1 + k,
    // held at 5 so extreme feedback cannot blow the level up.
    static float outputScale(float k) { return k < 0.0f ? 1.0f : std::min(1.0f + k, 5.0f); }

    float tick(float x, Coefficients c)
    {
        const float g = c.g, k = c.k;

        std::array<float, 4> w {}, gw {};
        for (size_t j = 0; j < 4; ++j)
        {
            const float e = (s[j] + 2.0f) * (s[j] + 2.0f);
            w[j] = 1.0f - 0.2f * e / (e + 1.0f);
            gw[j] = w[j] / (g * w[j] + 1.0f); // w_j * G_j
        }
        const float g3 = 1.0f / (g * w[3] + 1.0f);

        const float y = g * g * g * g * gw[0] * gw[1] * gw[2] * g3 * x
                      + g * g * g * gw[0] * gw[1] * gw[2] * g3 * s[0]
                      + g * g * gw[1] * gw[2] * g3 * s[1]
                      + g * gw[2] * g3 * s[2]
                      + g3 * s[3];

        const float h = 1.0f / (1.0f + k * (g * gw[0]) * (g * gw[1]) * (g * gw[2]) * (g * gw[3]));
        const float feedback = std::clamp((y - 0.4f * y * y * y) * k, -1.0f, 1.0f);
        const float u = x - (h - 0.14f * h * h * h) * feedback;

        const float y0 = (g * u + s[0]) * gw[0];
        const float y1 = (g * y0 + s[1]) * gw[1];
        const float y2 = (g * y1 + s[2]) * gw[2];
        const float y3 = (g * y2 + s[3]) * gw[3];

        s[0] += 2.0f * g * (u - y0);
        s[1] += 2.0f * g * (y0 - y1);
        s[2] += 2.0f * g * (y1 - y2);
        s[3] += 2.0f * g * (y2 - y3);

        return y3 * outputScale(k);
    }

    float tick(float x, float cutoff, float resonance) { return tick(x, coefficients(cutoff, resonance)); }

    std::array<float, 4> s {};
};
