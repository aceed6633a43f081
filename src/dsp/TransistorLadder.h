#pragma once

#include "dsp/RationalTangent.h"
#include "dsp/SaturationGain.h"
#include "dsp/simd/Lanes.h"

// Four-pole transistor ladder low-pass: four zero-delay-feedback one-poles with tanh-like
// saturation on each stage and on the resonance feedback.
//
// Sample: float, or a batch of lanes that runs one ladder per lane.
template <typename Sample>
struct TransistorLadder
{
    struct Coefficients
    {
        Sample g {}; // stage gain, prewarped
        Sample k {}; // feedback, 0..3.6 for resonance 0..1
    };

    // cutoff: fraction of the Nyquist frequency of the running rate.
    static Coefficients coefficients(Sample cutoff, Sample resonance)
    {
        const Sample theta = dsp::simd::select(cutoff > Sample(0.999f), Sample(1.5692255f), cutoff * Sample(1.5707963f));
        // The cap only matters for runaway resonance values; 0..1 maps to 0..3.6.
        return { dsp::rationalTangent(theta), dsp::simd::min(Sample(3.6f) * resonance, Sample(36.0f)) };
    }

    // Per stage j (1..4) with saturation gain t_j = T(s_j): the one-pole gains g_{j-1} =
    // 1 / (1 + g t_j), and the feedback loop's output y3 solved for this sample before the
    // stages run. Written so the chain from one sample's state to the next stays short: each
    // stage's a_j = t_j g_{j-1} takes one division (T = N / D, so a_j = N / (D + g N)), and
    // once the loop is solved as y3 = g3 q, every new state is one multiply-add of q.
    Sample tick(Sample x, const Coefficients& c)
    {
        const Sample g = c.g, k = c.k, one(1.0f);

        // The half-sample average only feeds the input saturation estimate.
        const Sample halfStep = Sample(0.5f) * (z + x);
        z = x;

        // t0 = T(v) = n0 / d0 is needed soon only inside q, where d0 cancels: its division
        // finishes while q's runs.
        const Sample v = halfStep - k * s4, v2 = v * v;
        const Sample n0 = (v2 + Sample(105.0f)) * v2 + Sample(945.0f), d0 = (Sample(15.0f) * v2 + Sample(420.0f)) * v2 + Sample(945.0f);
        const Sample t0 = n0 / d0;
        // With a fixed cutoff these three are computed once per block.
        const Sample e2 = Sample(15.0f) + g, e1 = Sample(420.0f) + Sample(105.0f) * g, e0 = Sample(945.0f) * (one + g);
        const Sample a1 = stageGain(s1, e2, e1, e0), a2 = stageGain(s2, e2, e1, e0), a3 = stageGain(s3, e2, e1, e0),
                     a4 = stageGain(s4, e2, e1, e0);
        const Sample ga1 = g * a1, ga2 = g * a2, ga3 = g * a3;
        const Sample g3 = one - g * a4; // 1 / (1 + g t4)

        // y3 = g3 h / d and t4 y3 = a4 h / d, with q = h / d, both taken times d0.
        const Sample g2 = g * g;
        const Sample m2 = g2 * (a2 * a3), m1 = (g * a1) * m2;
        const Sample h = (s4 + ga3 * s3 + m2 * s2) * d0 + m1 * (s1 * d0 + n0 * (g * x));
        const Sample d = d0 + ((k * g2) * (g2 * n0)) * ((a1 * a2) * (a3 * g3));
        const Sample q = h / d;

        // The input stage and the three stages before the last, each as (part without q) +
        // (factor of q) * q: u = t0 (x - k y3), y0 = a1 (s1 + g u), y1, y2 likewise.
        const Sample uc = t0 * x, uq = -(t0 * k * g3);
        const Sample y0c = a1 * s1 + ga1 * uc, y0q = ga1 * uq;
        const Sample y1c = a2 * s2 + ga2 * y0c, y1q = ga2 * y0q;
        const Sample y2c = a3 * s3 + ga3 * y1c, y2q = ga3 * y1q;

        const Sample twoG = g + g;
        s1 = (s1 + twoG * (uc - y0c)) + twoG * (uq - y0q) * q;
        s2 = (s2 + twoG * (y0c - y1c)) + twoG * (y0q - y1q) * q;
        s3 = (s3 + twoG * (y1c - y2c)) + twoG * (y1q - y2q) * q;
        s4 = (s4 + twoG * y2c) + twoG * (y2q - a4) * q;

        // Resonance drains the passband by 1 / (1 + k); give it back.
        return (g3 * (one + k)) * q;
    }

    // The state in a fixed order, for moving it in and out of lanes.
    template <class Visit>
    void visitState(Visit&& visit)
    {
        visit(z);
        visit(s1);
        visit(s2);
        visit(s3);
        visit(s4);
    }

    Sample z {};
    Sample s1 {}, s2 {}, s3 {}, s4 {};

private:
    // t / (1 + g t) for t = saturationGain(s) = N / D: N / (D + g N), whose denominator's
    // coefficients e2, e1, e0 fold g in.
    static Sample stageGain(Sample s, Sample e2, Sample e1, Sample e0)
    {
        const Sample a = s * s;
        return ((a + Sample(105.0f)) * a + Sample(945.0f)) / ((e2 * a + e1) * a + e0);
    }
};
