#pragma once

#include "dsp/RationalTangent.h"
#include "dsp/simd/Lanes.h"

#include <array>

// Four-pole diode ladder low-pass. Each stage's gain sags with its own state, between 0.8 and
// 1, and the resonance feedback is a clipped cubic of a predicted output.
//
// Sample: float, or a batch of lanes that runs one ladder per lane.
template <typename Sample>
struct AcidDoseDiodeLadder
{
    struct Coefficients
    {
        Sample g {};
        Sample k {}; // feedback, 0..3.356 for resonance 0..1
    };

    // cutoff: fraction of the Nyquist frequency of the running rate. On float the tangent is
    // taken in double precision; lanes take it in single precision, within a few units in the
    // last place of that.
    static Coefficients coefficients(Sample cutoff, Sample resonance)
    {
        if constexpr (dsp::simd::laneCount<Sample> == 1)
        {
            const double theta = cutoff > 0.99f ? 1.5550883785072287 : static_cast<double>(cutoff) * 1.57079632679489661923;
            return { static_cast<float>(dsp::rationalTangent(theta)), 3.356f * resonance };
        }
        else
        {
            const Sample theta = dsp::simd::select(cutoff > Sample(0.99f), Sample(1.5550883785072287f), cutoff * Sample(1.57079632679489661923f));
            return { dsp::rationalTangent(theta), Sample(3.356f) * resonance };
        }
    }

    // What the output is multiplied by to make up for the level the feedback takes: 1 + k,
    // held at 5 so extreme feedback cannot blow the level up.
    static Sample outputScale(Sample k)
    {
        return dsp::simd::select(k < Sample(0.0f), Sample(1.0f), dsp::simd::min(Sample(1.0f) + k, Sample(5.0f)));
    }

    // Per stage j: the sag w_j = 1 - 0.2 e / (e + 1) with e = (s_j + 2)^2, and the stage gain
    // w_j G_j = w_j / (g w_j + 1). Written so the chain from one sample's state to the next
    // stays short: w_j G_j = n / (g n + e + 1) with n = 0.8 e + 1 takes one division, and
    // every stage output and new state is one multiply-add of the fed-back input u.
    Sample tick(Sample x, const Coefficients& c)
    {
        const Sample g = c.g, k = c.k, one(1.0f);

        std::array<Sample, 4> gw, G; // w_j G_j, and g times that
        for (size_t j = 0; j < 4; ++j)
        {
            const Sample e = (s[j] + Sample(2.0f)) * (s[j] + Sample(2.0f));
            const Sample n = Sample(0.8f) * e + one;
            gw[j] = n / (g * n + (e + one));
            G[j] = g * gw[j];
        }
        const Sample g3 = one - G[3]; // G_3 = 1 / (g w_3 + 1)

        // The stages' output predicted without feedback.
        const Sample G12 = G[1] * G[2];
        const Sample y = g3 * (G[0] * G12 * (g * x + s[0]) + G12 * s[1] + G[2] * s[2] + s[3]);

        const Sample h = one / (one + k * ((G[0] * G[1]) * (G[2] * G[3])));
        const Sample feedback = dsp::simd::clamp((y - Sample(0.4f) * y * y * y) * k, Sample(-1.0f), one);
        const Sample u = x - (h - Sample(0.14f) * h * h * h) * feedback;

        // y_j = (g y_{j-1} + s_j) w_j G_j, with y_{-1} = u, as (part without u) + (factor) u.
        std::array<Sample, 4> yc, yu;
        yc[0] = gw[0] * s[0];
        yu[0] = G[0];
        for (size_t j = 1; j < 4; ++j)
        {
            yc[j] = gw[j] * s[j] + G[j] * yc[j - 1];
            yu[j] = G[j] * yu[j - 1];
        }

        const Sample twoG = g + g;
        s[0] = (s[0] - twoG * yc[0]) + twoG * (one - yu[0]) * u;
        for (size_t j = 1; j < 4; ++j)
            s[j] = (s[j] + twoG * (yc[j - 1] - yc[j])) + twoG * (yu[j - 1] - yu[j]) * u;

        return (yc[3] + yu[3] * u) * outputScale(k);
    }

    Sample tick(Sample x, Sample cutoff, Sample resonance) { return tick(x, coefficients(cutoff, resonance)); }

    // The state in a fixed order, for moving it in and out of lanes.
    template <class Visit>
    void visitState(Visit&& visit)
    {
        for (auto& stage : s)
            visit(stage);
    }

    std::array<Sample, 4> s {};
};
