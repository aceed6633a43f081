#include "dsp/effects/Compressor.h"
#include "dsp/RationalTangent.h"

#include <cmath>

float dsp::compressorCoefficient(double hz, double sampleRate)
{
    return static_cast<float>(rationalTangentOfFraction(hz / (2.0 * sampleRate)));
}

void Compressor::setParameters(const CompressorSettings& s, double sampleRate)
{
    const float a = std::sqrt(s.attack), r = std::sqrt(s.release);
    // Attack from 500 Hz (fast) down to 1 Hz; release from 50 Hz down to 0.5 Hz.
    attackCoefficient = dsp::compressorCoefficient((1.0f - a) * 500.0f + a, sampleRate);
    releaseCoefficient = dsp::compressorCoefficient(r * 0.5f + (1.0f - r) * 50.0f, sampleRate);
    smoothingCoefficient = dsp::compressorCoefficient(200.0, sampleRate);
    holdSamples = std::floor(s.hold * s.hold * static_cast<float>(sampleRate));
    threshold = 0.99f * s.threshold * s.threshold * s.threshold + 0.01f;
    mix = s.mix;
}

void Compressor::process(float* samples, int n)
{
    if (mix == 0.0f)
        return;
    const float dry = 1.0f - mix;
    for (int i = 0; i < n; ++i)
    {
        const float gain = follower.step(std::abs(samples[i]), threshold, attackCoefficient, releaseCoefficient,
                                         smoothingCoefficient, holdSamples);
        samples[i] *= gain * mix + dry;
    }
    meterGain.store(follower.smoothedGain, std::memory_order_relaxed);
}
