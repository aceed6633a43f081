/*
 * Turns the 0..1 compressor settings into one-pole coefficients, a hold length and a threshold,
 * then runs the peak follower over each sample and blends the gained signal with the dry one by
 * mix. processPair loads both channels' follower states into two-lane pairs, steps them together
 * and writes each lane back, so each channel continues from the same envelope in its next block.
 * The meter gain is stored once per block, after the loop.
 */
#include "dsp/effects/Compressor.h"
#include "dsp/RationalTangent.h"
#include "dsp/effects/StereoLanes.h"

#include <cmath>

float dsp::compressorCoefficient(double hz, double sampleRate)
{
    return static_cast<float>(rationalTangentOfFraction(hz / (2.0 * sampleRate)));
}

void Compressor::setParameters(const CompressorSettings& s, double sampleRate)
{
    // The square root eases the settings. For example, attack 0.25 gives a = 0.5, so the attack
    // corner is 0.5 * 500 + 0.5 = 250.5 Hz.
    const float a = std::sqrt(s.attack), r = std::sqrt(s.release);
    // Attack from 500 Hz (fast) down to 1 Hz; release from 50 Hz down to 0.5 Hz.
    attackCoefficient = dsp::compressorCoefficient((1.0f - a) * 500.0f + a, sampleRate);
    releaseCoefficient = dsp::compressorCoefficient(r * 0.5f + (1.0f - r) * 50.0f, sampleRate);
    smoothingCoefficient = dsp::compressorCoefficient(200.0, sampleRate);
    // Hold grows with the square of its setting: hold 0.5 at 48000 Hz holds 12000 samples.
    holdSamples = std::floor(s.hold * s.hold * static_cast<float>(sampleRate));
    // The threshold runs from 0.01 at setting 0 to 1 at setting 1; cubing it gives most of the
    // control's travel to low levels.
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
        // The follower's gain is blended with unity by mix: mix 0.5 and gain 0.2 scale the sample
        // by 0.5 * 0.2 + 0.5 = 0.6.
        samples[i] *= gain * mix + dry;
    }
    meterGain.store(follower.smoothedGain, std::memory_order_relaxed);
}

bool Compressor::sameSettingsAs(const Compressor& other) const
{
    return threshold == other.threshold && attackCoefficient == other.attackCoefficient
           && releaseCoefficient == other.releaseCoefficient && smoothingCoefficient == other.smoothingCoefficient
           && holdSamples == other.holdSamples && mix == other.mix;
}

void Compressor::processPair(Compressor& left, Compressor& right, float* l, float* r, int n)
{
    // Mix 0 or differing settings fall back to separate per-channel calls, which at mix 0 leave
    // both channels untouched.
    if (left.mix == 0.0f || !left.sameSettingsAs(right))
    {
        left.process(l, n);
        right.process(r, n);
        return;
    }
    using dsp::stereo::Pair, dsp::stereo::pair;
    dsp::PeakFollower<Pair> follower;
    follower.gain = pair(left.follower.gain, right.follower.gain);
    follower.smoothedGain = pair(left.follower.smoothedGain, right.follower.smoothedGain);
    follower.target = pair(left.follower.target, right.follower.target);
    follower.holdCounter = pair(left.follower.holdCounter, right.follower.holdCounter);
    const Pair threshold(left.threshold), attack(left.attackCoefficient), release(left.releaseCoefficient),
        smoothing(left.smoothingCoefficient), holdSamples(left.holdSamples), mix(left.mix), dry(1.0f - left.mix);
    for (int i = 0; i < n; ++i)
    {
        const Pair x = pair(l[i], r[i]);
        const Pair gain = follower.step(xsimd::abs(x), threshold, attack, release, smoothing, holdSamples);
        const Pair y = x * (gain * mix + dry);
        l[i] = dsp::stereo::leftOf(y);
        r[i] = dsp::stereo::rightOf(y);
    }
    // Each lane is copied back so that the next block, whether paired or not, resumes each
    // channel's envelope where this one ended.
    const auto keep = [](dsp::PeakFollower<float>& own, const dsp::PeakFollower<Pair>& lanes, int lane) {
        own.gain = lanes.gain.get(lane);
        own.smoothedGain = lanes.smoothedGain.get(lane);
        own.target = lanes.target.get(lane);
        own.holdCounter = lanes.holdCounter.get(lane);
    };
    keep(left.follower, follower, 0);
    keep(right.follower, follower, 1);
    left.meterGain.store(left.follower.smoothedGain, std::memory_order_relaxed);
    right.meterGain.store(right.follower.smoothedGain, std::memory_order_relaxed);
}
