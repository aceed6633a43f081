#pragma once

#include "dsp/effects/EffectKernels.h"

#include <atomic>

// The compressor's settings, each 0..1.
struct CompressorSettings
{
    float attack = 0.0f, release = 0.0f, hold = 0.0f, threshold = 1.0f, mix = 0.0f;
};

namespace dsp
{
// One-pole smoothing coefficient for a corner of hz at the sample rate, from the rational
// tangent of hz / (2 fs) as a fraction of Nyquist.
float compressorCoefficient(double hz, double sampleRate);

// The gain-reduction envelope: towards the gain that brings a peak exactly to the threshold
// (an unlimited ratio), held for a while after the last peak, then released, then smoothed.
// Written without branches so that both channels can run it as one two-lane batch; the hold
// counter is kept in the sample type for the same reason.
template <typename T>
struct PeakFollower
{
    T gain = T(1), smoothedGain = T(1), target = T(1), holdCounter = T(0);

    // Returns the smoothed gain after a sample of magnitude level.
    T step(T level, T threshold, T attack, T release, T smoothing, T holdSamples)
    {
        const auto above = level > threshold;
        const auto holding = holdCounter >= T(1);
        // Only the lowest ratio since the level last fell below the threshold counts.
        const T ratio = threshold / level;
        target = select(above, select(gain > ratio, ratio, target), T(1));
        const T released = select(holding, gain, gain + (T(1) - gain) * release);
        gain = select(above, gain + (target - gain) * attack, released);
        holdCounter = select(above, holdSamples, select(holding, holdCounter - T(1), holdCounter));
        smoothedGain += (gain - smoothedGain) * smoothing;
        return smoothedGain;
    }
};
} // namespace dsp

// Peak compressor for one channel. The meter gain is the smoothed gain after the last block,
// published for the editor with one atomic store.
class Compressor
{
public:
    // The refresh.
    void setParameters(const CompressorSettings& settings, double sampleRate);

    // One block in place; at mix 0 the channel is left untouched and the meter keeps its value.
    void process(float* samples, int n);
    // The two channels of a stereo block, each exactly as its own process() would leave it;
    // with the same settings in both (as the chain keeps them), their followers run side by
    // side in lanes.
    static void processPair(Compressor& left, Compressor& right, float* l, float* r, int n);

    // Any thread.
    float getMeterGain() const { return meterGain.load(std::memory_order_relaxed); }

    float getThreshold() const { return threshold; }
    float getAttackCoefficient() const { return attackCoefficient; }
    float getReleaseCoefficient() const { return releaseCoefficient; }
    float getHoldSamples() const { return holdSamples; }

private:
    bool sameSettingsAs(const Compressor& other) const;

    dsp::PeakFollower<float> follower;
    float threshold = 1.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f, smoothingCoefficient = 0.0f;
    float holdSamples = 0.0f;
    float mix = 0.0f;
    std::atomic<float> meterGain { 1.0f };
};
