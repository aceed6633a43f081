#pragma once

#include "dsp/effects/EffectKernels.h"

#include <cmath>

// The saturation stage: a waveshaper with five characters, one Saturator per output channel.

// The characters by menu index; the parameter holds index / 100.
enum class SaturationType
{
    Dist1 = 0,    // "dist 1"
    Dist2 = 1,    // "dist 2"
    Tube = 2,     // "tube"
    Crush = 3,    // "crush"
    QuadTube = 4, // "quad tube", also every index above 4
};

namespace dsp
{
SaturationType saturationTypeFromValue(float value);

// The bias of a tube stage follows the level: it rises while the level is above the threshold
// (cutting the gain through the factor 1 - bias) and falls back while the level is below.
template <typename T>
T adaptTubeBias(T bias, T level, T threshold, T rate, T amount)
{
    const T excess = level - threshold;
    const T falling = bias + excess * rate * (T(0.6) * amount + bias);
    const T oneMinus = T(1) - bias;
    // Far above the threshold one step could carry the bias past 1, where 1 - bias turns
    // negative and every further step pushes it out faster: it stops at 1 (silence for that
    // sample) and comes back from there.
    using std::min;
    const T rising = min(bias + rate * oneMinus * excess * oneMinus, T(1));
    return select(excess <= T(0), falling, rising);
}

// The gains and thresholds of the tube shapes for one amount.
template <typename T>
struct TubeShape
{
    explicit TubeShape(T a)
        : gain(T(0.6) * a + T(1)), adaptThreshold(T(0.9) - T(0.5) * a), postGain(T(0.2) * a * a + T(1)),
          clipThreshold(T(0.9) - T(0.2) * a), amount(a)
    {
    }
    T gain, adaptThreshold, postGain, clipThreshold, amount;
};

// One tube pass over a sample: gain through 1 - bias, adapt the bias, clip softly.
template <typename T>
T tubeSample(T x, T& bias, T rate, const TubeShape<T>& shape)
{
    using std::abs;
    T u = x * (T(1) - bias) * shape.gain;
    bias = adaptTubeBias(bias, abs(u), shape.adaptThreshold, rate, shape.amount);
    return softClip(u * shape.postGain, shape.clipThreshold);
}
} // namespace dsp

namespace dsp
{
// What a two-band tube carries from sample to sample.
template <typename T>
struct TwinTubeState
{
    T bias, stage1, stage2, previousInput, previousStage1;
};

// One sample through the two-band tube: the low band (two one-pole low-passes with
// coefficient c) and the rest each pass a tube shaper, sharing the bias.
template <typename T>
T twinTubeSample(T x, TwinTubeState<T>& s, T c, T rate, const TubeShape<T>& shape, T highGain)
{
    using std::abs;
    s.stage1 = s.stage1 * (T(1) - c) + (s.previousInput + x) * c * T(0.5);
    s.previousInput = x;
    s.stage2 = s.stage2 * (T(1) - c) + (s.previousStage1 + s.stage1) * c * T(0.5);
    s.previousStage1 = s.stage1;
    const T low = s.stage2;

    const T u = tubeSample(low, s.bias, rate, shape);

    T h = (x - low) * highGain * (T(1) - s.bias);
    s.bias = adaptTubeBias(s.bias, abs(h), shape.adaptThreshold, rate, shape.amount);
    h = softClip(h * shape.postGain, shape.clipThreshold);
    return u + h;
}
} // namespace dsp

// Two-band tube: the signal is split at about 250 Hz by two one-pole low-passes, and both
// bands pass a tube shaper that shares one adaptive bias (the low band adapts it first).
class TwinTube
{
public:
    // Rate-dependent coefficients; the filter state is kept.
    void prepare(double sampleRate);
    // Re-seeds the bias for amount a; the filter state is kept.
    void reset(float a);
    void setAmount(float a) { amount = a; }
    void blockBasedDist(float* samples, int n);
    // Both channels of a stereo pair, each exactly as its own blockBasedDist() would leave it;
    // with the same rate and amount in both, side by side in lanes.
    static void blockBasedDistPair(TwinTube& left, TwinTube& right, float* l, float* r, int n);

    float getBias() const { return state.bias; }

    static constexpr float lowPassHz = 250.0f;
    static constexpr float rateHz = 180.0f;

private:
    float rate = 0.0f, amount = 0.0f, lowPass = 0.0f;
    dsp::TwinTubeState<float> state {};
};

class Saturator
{
public:
    Saturator();

    // Rate-dependent coefficients of this saturator and its tube stages; state is kept.
    void prepare(double sampleRate);
    // Stores amount (-1 keeps the stored one), re-seeds the biases and recomputes the gains.
    void reset(float newAmount);

    // One block of the channel, in place, at the given amount and type value (both 0..1).
    // A type value that differs from the last one seen re-seeds the biases first.
    void process(float* samples, int n, float amountValue, float typeValue);
    // The two channels of a stereo block, each exactly as its own process() would leave it;
    // the tube types' recurrences run side by side in lanes.
    static void processPair(Saturator& left, Saturator& right, float* l, float* r, int n, float amountValue,
                            float typeValue);

    float getAmount() const { return amount; }
    float getTubeBias() const { return tubeBias; }
    const TwinTube& tube(int stage) const { return tubes[stage]; }

private:
    void setAmount(float a);
    // Takes the block's settings; false when the block passes unchanged.
    bool beginBlock(float amountValue, float typeValue);
    // Drive into the shapers: louder settings gain level as they distort.
    float inputGain() const;
    void crush(float* samples, int n) const;
    void shapeStateless(SaturationType type, float* samples, int n) const;
    void tube(float* samples, int n);

    float amount = 0.0f;
    float lastType = -1.0f;
    float tubeBias = 0.0f;
    float tubeRate = 0.0f;
    float drive = 0.05f;
    float makeup = 0.0f;
    TwinTube tubes[2];
};
