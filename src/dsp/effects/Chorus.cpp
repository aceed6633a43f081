/*
 * Stereo chorus that writes each channel into its own delay ring and adds three reads behind the
 * write position, each delay swept by a slow and a fast sine. process() first fills the sweep
 * arrays for the whole piece, both channels side by side in lanes, then per channel writes the
 * piece into the ring, sums the three swept taps into wet and mixes it with the dry signal. skip()
 * advances only the sweeps, keeping their phase where process() would have left it.
 */
#include "dsp/effects/Chorus.h"

#include <cmath>
#include <cstddef>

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
    // The rings must be allocated before onSampleRateChange clears them.
    for (auto& ring : rings)
        ring.allocate(ringLength);
    onSampleRateChange(44100.0);
}

void Chorus::onSampleRateChange(double sampleRate)
{
    for (auto& ring : rings)
        ring.clear();
    // The half-step tangent of each channel's rate, as SineOscillator::setIncrement takes it.
    const auto tangents = [sampleRate](double leftHz, double rightHz) {
        constexpr double pi = SineOscillator<double>::pi;
        // tan(pi * f / fs): 0.5 Hz at 44100 Hz gives about 3.56e-5.
        return dsp::stereo::pair(std::tan(pi * (leftHz / sampleRate)), std::tan(pi * (rightHz / sampleRate)));
    };
    for (int t = 0; t < tapCount; ++t)
    {
        const auto& left = tapTimings[0][t];
        const auto& right = tapTimings[1][t];
        auto& tap = taps[t];
        // Rounded to float as the sweep multiplies it in single precision.
        tap.baseDelay[0] = static_cast<float>(sampleRate * left.delayMs / 1000.0);
        tap.baseDelay[1] = static_cast<float>(sampleRate * right.delayMs / 1000.0);
        tap.slow.setHalfStepTangent(tangents(left.slowHz, right.slowHz));
        tap.slow.setState(dsp::stereo::DoublePair(1.0), dsp::stereo::DoublePair(0.0));
        tap.fast.setHalfStepTangent(tangents(left.fastHz, right.fastHz));
        tap.fast.setState(dsp::stereo::DoublePair(1.0), dsp::stereo::DoublePair(0.0));
    }
}

void Chorus::setParameters(float newMix, float newDepth)
{
    mix = newMix;
    depth = newDepth;
    // Only mix decides; depth 0 keeps the chorus running as three fixed delays.
    enabled = mix > 0.0f;
}

// m = 0 gives dry 1, wet 0; m = 0.5 gives dry about 0.741, wet about 0.229; m = 1 gives both about
// 0.457.
float Chorus::dryGain(float m) { return std::sqrt(1.0f - 0.5f * m) - 0.25f * m; }
float Chorus::wetGain(float m) { return m / std::sqrt(2.0f) - 0.25f * m; }

void Chorus::process(float* left, float* right, int n)
{
    // The sweep and wet arrays hold kEffectPieceSize samples, so a longer block is left untouched.
    if (!enabled || n > dsp::kEffectPieceSize)
        return;

    // Every sweep of both channels along the piece first: six independent chains in one loop.
    const dsp::stereo::DoublePair slowWeight(4.0);
    for (int i = 0; i < n; ++i)
        for (int t = 0; t < tapCount; ++t)
        {
            auto& tap = taps[static_cast<size_t>(t)];
            const auto sweep = slowWeight * tap.slow.next() + tap.fast.next();
            sweeps[0][static_cast<size_t>(t)][static_cast<size_t>(i)] = static_cast<float>(dsp::stereo::leftOf(sweep));
            sweeps[1][static_cast<size_t>(t)][static_cast<size_t>(i)] = static_cast<float>(dsp::stereo::rightOf(sweep));
        }

    float* const channels[2] = { left, right };
    for (int channel = 0; channel < 2; ++channel)
    {
        float* samples = channels[channel];
        DelayRing& ring = rings[static_cast<size_t>(channel)];
        // Taken before write() moves the write position, so tap i reads behind the place where
        // sample i went.
        const int start = ring.getWriteIndex();
        ring.write(samples, n);
        addTaps(channel, start, n);
        const float dry = dryGain(mix), wetLevel = wetGain(mix);
        for (int i = 0; i < n; ++i)
            samples[i] = samples[i] * dry + wet[static_cast<size_t>(i)] * wetLevel;
    }
}

void Chorus::skip(int n)
{
    if (!enabled || n > dsp::kEffectPieceSize)
        return;
    for (int i = 0; i < n; ++i)
        for (auto& tap : taps)
        {
            tap.slow.next();
            tap.fast.next();
        }
}

void Chorus::silence()
{
    for (auto& ring : rings)
        ring.clear();
}

void Chorus::addTaps(int channel, int start, int n)
{
    const DelayRing& ring = rings[static_cast<size_t>(channel)];
    // The sweep reaches +-5, so at depth 1 the delay moves by +-10 %.
    const float sweepDepth = 0.02f * depth * depth;
    // The three taps add into wet unscaled, so the whole array is cleared first.
    wet.fill(0.0f);
    for (int t = 0; t < tapCount; ++t)
    {
        const auto& sweep = sweeps[static_cast<size_t>(channel)][static_cast<size_t>(t)];
        const auto baseDelay = static_cast<float>(taps[static_cast<size_t>(t)].baseDelay[channel]);
        for (int i = 0; i < n; ++i)
            wet[static_cast<size_t>(i)] += ring.readBehind(ring.wrap(start + i), baseDelay * (1.0f + sweepDepth * sweep[static_cast<size_t>(i)]));
    }
}
