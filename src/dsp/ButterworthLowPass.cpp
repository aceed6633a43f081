/*
 * Designs, runs and measures the two-section low-pass. design fills both sections' coefficients
 * and clears their state. process carries one channel through both sections sample by sample.
 * processPair carries two channels in the two lanes of a double batch when their designs match.
 * magnitudeAt evaluates the cascade on the unit circle. Each section keeps its own w1 and w2,
 * which are valid only for the coefficients they were built under.
 */
#include "dsp/ButterworthLowPass.h"

#include <cmath>
#include <complex>

void ButterworthLowPass::design(double sampleRate, double cutoffHz)
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int order = 4;
    // k is the pre-warped analogue cutoff; for example, cutoffHz = sampleRate / 4 gives tan(pi /
    // 4) = 1.
    const double k = std::tan(pi * cutoffHz / sampleRate);

    // There are two sections: s = 0 gives q = 1 / (2 cos(pi/8)) ≈ 0.541, and s = 1 gives q = 1 /
    // (2 cos(3pi/8)) ≈ 1.307.
    for (int s = 0; s < order / 2; ++s)
    {
        // Each conjugate pole pair of the analogue prototype gives one section's Q.
        const double q = 1.0 / (2.0 * std::cos(pi * (2 * s + 1) / (2.0 * order)));
        // norm divides every coefficient by the section's a0, so the recursion needs no leading
        // division.
        const double norm = 1.0 / (1.0 + k / q + k * k);
        auto& section = sections[static_cast<size_t>(s)];
        section.b0 = k * k * norm;
        // b1 = 2 b0 and b2 = b0 put both zeros at Nyquist. The DC gain, 4 k² norm over (1 + a1 +
        // a2) = 4 k² norm, is exactly 1.
        section.b1 = 2.0 * section.b0;
        section.b2 = section.b0;
        section.a1 = 2.0 * (k * k - 1.0) * norm;
        section.a2 = (1.0 - k / q + k * k) * norm;
    }
    // magnitudeAt measures frequencies against designRate. The cleared state belonged to the
    // previous coefficients.
    designRate = sampleRate;
    reset();
}

void ButterworthLowPass::reset()
{
    for (auto& section : sections)
        section.w1 = section.w2 = 0.0;
}

// Both sections in one pass, the signal between them kept in double precision: the second
// section's chain runs a few instructions behind the first's, and the two overlap instead of
// taking turns.
void ButterworthLowPass::process(float* samples, int numSamples)
{
    Section& first = sections[0];
    Section& second = sections[1];
    // The states are copied into locals so both chains stay in registers, then written back after
    // the loop.
    double w1 = first.w1, w2 = first.w2, v1 = second.w1, v2 = second.w2;
    for (int i = 0; i < numSamples; ++i)
    {
        const double y = tick(first, w1, w2, static_cast<double>(samples[i]));
        samples[i] = static_cast<float>(tick(second, v1, v2, y));
    }
    first.w1 = w1;
    first.w2 = w2;
    second.w1 = v1;
    second.w2 = v2;
}

void ButterworthLowPass::processPair(ButterworthLowPass& leftFilter, float* left, ButterworthLowPass& rightFilter, float* right,
                                     int numSamples)
{
    const auto sameSection = [](const Section& a, const Section& b) {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };
    // Both lanes use the left filter's coefficients, so any difference in design falls back to one
    // channel at a time.
    if (!sameSection(leftFilter.sections[0], rightFilter.sections[0]) || !sameSection(leftFilter.sections[1], rightFilter.sections[1]))
    {
        leftFilter.process(left, numSamples);
        rightFilter.process(right, numSamples);
        return;
    }

    using Pair = dsp::simd::Doubles<dsp::simd::Sse2>;
    static_assert(dsp::simd::laneCount<Pair> == 2);
    Section& first = leftFilter.sections[0];
    Section& second = leftFilter.sections[1];
    // Lane 0 holds the left filter's state and lane 1 the right's.
    Pair w1 { first.w1, rightFilter.sections[0].w1 }, w2 { first.w2, rightFilter.sections[0].w2 };
    Pair v1 { second.w1, rightFilter.sections[1].w1 }, v2 { second.w2, rightFilter.sections[1].w2 };
    alignas(16) double y[2];
    for (int i = 0; i < numSamples; ++i)
    {
        const Pair between = tick(first, w1, w2, Pair { static_cast<double>(left[i]), static_cast<double>(right[i]) });
        tick(second, v1, v2, between).store_aligned(y);
        left[i] = static_cast<float>(y[0]);
        right[i] = static_cast<float>(y[1]);
    }

    alignas(16) double state[2];
    const auto storeState = [&](const Pair& lanes, double& l, double& r) {
        lanes.store_aligned(state);
        l = state[0];
        r = state[1];
    };
    // Each lane's final state returns to its own filter's sections.
    storeState(w1, first.w1, rightFilter.sections[0].w1);
    storeState(w2, first.w2, rightFilter.sections[0].w2);
    storeState(v1, second.w1, rightFilter.sections[1].w1);
    storeState(v2, second.w2, rightFilter.sections[1].w2);
}

double ButterworthLowPass::magnitudeAt(double frequencyHz) const
{
    constexpr double pi = 3.14159265358979323846;
    // z is e^{-jω} with ω = 2π f / designRate, so each polynomial in z is the section's transfer
    // function in z⁻¹. The cascade's response is the product of the two.
    const std::complex<double> z = std::polar(1.0, -2.0 * pi * frequencyHz / designRate);
    std::complex<double> response = 1.0;
    for (const auto& s : sections)
        response *= (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
    return std::abs(response);
}
