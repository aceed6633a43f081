#include "dsp/effects/Chorus.h"

#include <cmath>

namespace
{
struct TapTiming
{
    double delayMs, slowHz, fastHz;
};

// Per channel and tap: base delay, slow and fast sweep rates. The channels differ slightly so
// that the sweeps never line up.
constexpr TapTiming tapTimings[2][Chorus::tapCount] = {
    { { 11.1, 0.5, 6.89 }, { 25.1, 0.61, 5.61 }, { 47.2, 0.69, 7.11 } },
    { { 10.9, 0.52, 6.97 }, { 25.3, 0.59, 5.59 }, { 47.1, 0.68, 7.23 } },
};
} // namespace

Chorus::Chorus()
{
    for (auto& ring : rings)
        ring.allocate(ringLength);
    onSampleRateChange(44100.0);
}

void Chorus::onSampleRateChange(double sampleRate)
{
    for (int channel = 0; channel < 2; ++channel)
    {
        rings[channel].clear();
        for (int t = 0; t < tapCount; ++t)
        {
            const auto& timing = tapTimings[channel][t];
            auto& tap = taps[channel][t];
            // Rounded to float as the sweep multiplies it in single precision.
            tap.baseDelay = static_cast<float>(sampleRate * timing.delayMs / 1000.0);
            tap.slow.setIncrement(timing.slowHz / sampleRate);
            tap.slow.setState(1.0, 0.0);
            tap.fast.setIncrement(timing.fastHz / sampleRate);
            tap.fast.setState(1.0, 0.0);
        }
    }
}

void Chorus::setParameters(float newMix, float newDepth)
{
    mix = newMix;
    depth = newDepth;
    enabled = mix > 0.0f;
}

float Chorus::dryGain(float m) { return std::sqrt(1.0f - 0.5f * m) - 0.25f * m; }
float Chorus::wetGain(float m) { return m / std::sqrt(2.0f) - 0.25f * m; }

void Chorus::process(float* left, float* right, int n)
{
    if (!enabled || n > dsp::kEffectPieceSize)
        return;
    processChannel(0, left, n);
    processChannel(1, right, n);
}

void Chorus::processChannel(int channel, float* samples, int n)
{
    DelayRing& ring = rings[channel];
    const int start = ring.getWriteIndex();
    ring.write(samples, n);

    // The sweep reaches +-5, so at depth 1 the delay moves by +-10 %.
    const float sweepDepth = 0.02f * depth * depth;
    wet.fill(0.0f);
    for (auto& tap : taps[channel])
    {
        for (int i = 0; i < n; ++i)
            sweep[i] = static_cast<float>(4.0 * tap.slow.next() + tap.fast.next());
        const auto baseDelay = static_cast<float>(tap.baseDelay);
        for (int i = 0; i < n; ++i)
            wet[i] += ring.readBehind(ring.wrap(start + i), baseDelay * (1.0f + sweepDepth * sweep[i]));
    }

    const float dry = dryGain(mix), wetLevel = wetGain(mix);
    for (int i = 0; i < n; ++i)
        samples[i] = samples[i] * dry + wet[i] * wetLevel;
}
