#include "dsp/ButterworthLowPass.h"

#include <cmath>
#include <complex>

void ButterworthLowPass::design(double sampleRate, double cutoffHz)
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int order = 4;
    const double k = std::tan(pi * cutoffHz / sampleRate);

    for (int s = 0; s < order / 2; ++s)
    {
        // Each conjugate pole pair of the analogue prototype gives one section's Q.
        const double q = 1.0 / (2.0 * std::cos(pi * (2 * s + 1) / (2.0 * order)));
        const double norm = 1.0 / (1.0 + k / q + k * k);
        auto& section = sections[static_cast<size_t>(s)];
        section.b0 = k * k * norm;
        section.b1 = 2.0 * section.b0;
        section.b2 = section.b0;
        section.a1 = 2.0 * (k * k - 1.0) * norm;
        section.a2 = (1.0 - k / q + k * k) * norm;
    }
    designRate = sampleRate;
    reset();
}

void ButterworthLowPass::reset()
{
    for (auto& section : sections)
        section.w1 = section.w2 = 0.0;
}

void ButterworthLowPass::process(float* samples, int numSamples)
{
    for (auto& section : sections)
    {
        double w1 = section.w1, w2 = section.w2;
        for (int i = 0; i < numSamples; ++i)
        {
            const double w = samples[i] - section.a1 * w1 - section.a2 * w2;
            samples[i] = static_cast<float>(section.b0 * w + section.b1 * w1 + section.b2 * w2);
            w2 = w1;
            w1 = w;
        }
        section.w1 = w1;
        section.w2 = w2;
    }
}

double ButterworthLowPass::magnitudeAt(double frequencyHz) const
{
    constexpr double pi = 3.14159265358979323846;
    const std::complex<double> z = std::polar(1.0, -2.0 * pi * frequencyHz / designRate);
    std::complex<double> response = 1.0;
    for (const auto& s : sections)
        response *= (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
    return std::abs(response);
}
