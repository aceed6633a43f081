/*
 * Runs the per-channel saturation stage, which has five characters and picks one from a 0..1 type
 * value. Each call to process() goes through beginBlock(), which stores the clamped amount,
 * re-seeds the biases when the type value changes, and decides whether to bypass. The audible
 * types are driven in by inputGain(), shaped, and scaled back by its inverse square root. Crush
 * skips that gain. The tube types carry an adaptive bias from block to block, either in the
 * Saturator or in its two TwinTube stages, which run in series. processPair() runs the recurrent
 * types of both channels side by side in stereo lanes when their coefficients match.
 */
#include "dsp/effects/Saturator.h"
#include "dsp/effects/StereoLanes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925;

// A one-pole smoothing coefficient for a corner at hz. For example, 200 Hz at 44100 gives 1 -
// exp(-0.0285), about 0.028.
float onePoleCoefficient(double hz, double sampleRate)
{
    return static_cast<float>(1.0 - std::exp(-twoPi * hz / sampleRate));
}

void scale(float* samples, int n, float gain)
{
    for (int i = 0; i < n; ++i)
        samples[i] *= gain;
}
} // namespace

SaturationType dsp::saturationTypeFromValue(float value)
{
    // The parameter stores index / 100, so 0.03 rounds to 3 (Crush) and 0.07 rounds to 7, which
    // the clamp maps to 4 (QuadTube).
    const long index = std::lround(value * 100.0f);
    return static_cast<SaturationType>(std::clamp(index, 0L, 4L));
}

void TwinTube::prepare(double sampleRate)
{
    rate = onePoleCoefficient(rateHz, sampleRate);
    lowPass = onePoleCoefficient(lowPassHz, sampleRate);
}

void TwinTube::reset(float a)
{
    state.bias = 0.4f * a;
    amount = a;
}

void TwinTube::blockBasedDist(float* samples, int n)
{
    const dsp::TubeShape<float> shape(amount);
    // The band above the low-pass is driven a little less at high amounts. At amount 1, gain 1.6
    // times 0.8 gives 1.28.
    const float highGain = (1.0f - 0.2f * amount) * shape.gain;
    // The recurrence runs on a local copy, which is written back once after the loop.
    dsp::TwinTubeState<float> s = state;
    for (int i = 0; i < n; ++i)
        samples[i] = dsp::twinTubeSample(samples[i], s, lowPass, rate, shape, highGain);
    state = s;
}

void TwinTube::blockBasedDistPair(TwinTube& left, TwinTube& right, float* l, float* r, int n)
{
    // The lanes share one set of coefficients, so channels with different settings run one at a
    // time.
    if (left.amount != right.amount || left.rate != right.rate || left.lowPass != right.lowPass)
    {
        left.blockBasedDist(l, n);
        right.blockBasedDist(r, n);
        return;
    }
    using dsp::stereo::Pair, dsp::stereo::pair;
    const dsp::TubeShape<Pair> shape(Pair(left.amount));
    const Pair highGain = (Pair(1.0f) - Pair(0.2f) * shape.amount) * shape.gain;
    const Pair c(left.lowPass), rate(left.rate);
    const auto& a = left.state;
    const auto& b = right.state;
    // Each state field is packed as (left, right) so that one twinTubeSample call advances both
    // channels.
    dsp::TwinTubeState<Pair> s { pair(a.bias, b.bias), pair(a.stage1, b.stage1), pair(a.stage2, b.stage2),
                                 pair(a.previousInput, b.previousInput), pair(a.previousStage1, b.previousStage1) };
    for (int i = 0; i < n; ++i)
    {
        const Pair y = dsp::twinTubeSample(pair(l[i], r[i]), s, c, rate, shape, highGain);
        l[i] = dsp::stereo::leftOf(y);
        r[i] = dsp::stereo::rightOf(y);
    }
    // Lane 0 holds the left channel and lane 1 the right, matching the order used in pair().
    const auto keep = [&s](dsp::TwinTubeState<float>& own, int lane) {
        own = { s.bias.get(lane), s.stage1.get(lane), s.stage2.get(lane), s.previousInput.get(lane),
                s.previousStage1.get(lane) };
    };
    keep(left.state, 0);
    keep(right.state, 1);
}

Saturator::Saturator()
{
    // The rate and amount default to 44100 and 0 until the host calls prepare() and reset().
    prepare(44100.0);
    reset(0.0f);
}

void Saturator::prepare(double sampleRate)
{
    tubeRate = onePoleCoefficient(200.0, sampleRate);
    for (auto& stage : tubes)
        stage.prepare(sampleRate);
}

void Saturator::setAmount(float value)
{
    // The curves are built for 0..1: a negative amount takes a fractional power of a negative
    // number (NaN), and a large one drives every gain past what a float holds.
    const float a = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    amount = a;
    // drive runs from 0.05 at amount 0 to 1.75 at amount 1. makeup is 20 at amount 0, because
    // 0^0.2 is 0 and 1/0.05 is 20, and about 1.42 at amount 1.
    drive = 1.7f * a + 0.05f;
    makeup = std::pow(a, 0.2f) * 0.85f + 1.0f / drive;
    for (auto& stage : tubes)
        stage.setAmount(a);
}

void Saturator::reset(float newAmount)
{
    // A value of -1 keeps the stored amount but still runs it through setAmount, so the derived
    // gains are recomputed.
    setAmount(newAmount == -1.0f ? amount : newAmount);
    tubeBias = 0.4f * amount;
    for (auto& stage : tubes)
        stage.reset(amount);
}

bool Saturator::beginBlock(float amountValue, float typeValue)
{
    setAmount(amountValue);
    // lastType is updated even for blocks that are then bypassed, so a type change made at amount
    // 0 does not reset the biases a second time later.
    if (typeValue != lastType)
    {
        lastType = typeValue;
        reset(-1.0f);
    }
    // Below this the stage is bypassed bit for bit, so amount 0 costs nothing and changes nothing.
    return 20.0f * amount * amount > 0.001f;
}

float Saturator::inputGain() const
{
    // At amount 0.5 the level is 5 and the gain is 101, and the output is later scaled by about
    // 0.0995. At amount 1 the gain is 1601.
    const float level = 20.0f * amount * amount;
    return 4.0f * level * level + 1.0f;
}

void Saturator::crush(float* samples, int n) const
{
    // The number of quantisation steps falls as the amount rises. Amount 0.25 gives 2^6 - 1 = 63
    // steps, and amount 1 gives 3.
    const float steps = std::exp2(10.0f - 8.0f * std::sqrt(amount)) - 1.0f;
    for (int i = 0; i < n; ++i)
        samples[i] = std::round(samples[i] * steps) / steps;
}

void Saturator::shapeStateless(SaturationType type, float* samples, int n) const
{
    const float a = amount;
    if (type == SaturationType::Dist1)
    {
        for (int i = 0; i < n; ++i)
            samples[i] = dsp::rationalClip(samples[i] * drive) * makeup;
        return;
    }
    const float gain = 0.6f * a + 1.0f;
    const float first = 0.9f - 0.5f * a, second = 0.9f - 0.2f * a;
    for (int i = 0; i < n; ++i)
        samples[i] = dsp::softClip(dsp::softClip(samples[i] * gain, first), second);
}

void Saturator::tube(float* samples, int n)
{
    const dsp::TubeShape<float> shape(amount);
    // The bias is held in a local for the loop and stored back afterwards, so it carries into the
    // next block.
    float e = tubeBias;
    for (int i = 0; i < n; ++i)
        samples[i] = dsp::tubeSample(samples[i], e, tubeRate, shape);
    tubeBias = e;
}

void Saturator::process(float* samples, int n, float amountValue, float typeValue)
{
    if (!beginBlock(amountValue, typeValue))
        return;
    const SaturationType type = dsp::saturationTypeFromValue(typeValue);
    // Crush quantises the raw signal and skips both the drive and the makeup scaling.
    if (type == SaturationType::Crush)
    {
        crush(samples, n);
        return;
    }

    // Drive in by g, back out by 1/sqrt(g).
    const float g = inputGain();
    scale(samples, n, g);
    switch (type)
    {
        case SaturationType::Dist1:
        case SaturationType::Dist2:
            shapeStateless(type, samples, n);
            break;
        case SaturationType::Tube:
            tube(samples, n);
            break;
        // This is QuadTube: the signal passes through the two TwinTube stages in series, each with
        // its own filters and bias.
        default:
            tubes[0].blockBasedDist(samples, n);
            tubes[1].blockBasedDist(samples, n);
            break;
    }
    scale(samples, n, 1.0f / std::sqrt(g));
}

void Saturator::processPair(Saturator& left, Saturator& right, float* l, float* r, int n, float amountValue,
                            float typeValue)
{
    const SaturationType type = dsp::saturationTypeFromValue(typeValue);
    // Only Tube and QuadTube carry a recurrence worth pairing. The other types run channel by
    // channel.
    const bool recurrent = type == SaturationType::Tube || type == SaturationType::QuadTube;
    if (!recurrent)
    {
        left.process(l, n, amountValue, typeValue);
        right.process(r, n, amountValue, typeValue);
        return;
    }
    const bool runs = left.beginBlock(amountValue, typeValue);
    // Both channels must go through beginBlock so that each one records the type and re-seeds its
    // biases when the type changes.
    right.beginBlock(amountValue, typeValue); // the same amount: runs exactly when the left one does
    if (!runs)
        return;

    const float g = left.inputGain();
    scale(l, n, g);
    scale(r, n, g);
    if (type == SaturationType::QuadTube)
    {
        TwinTube::blockBasedDistPair(left.tubes[0], right.tubes[0], l, r, n);
        TwinTube::blockBasedDistPair(left.tubes[1], right.tubes[1], l, r, n);
    }
    else if (left.tubeRate == right.tubeRate)
    {
        using dsp::stereo::Pair, dsp::stereo::pair;
        const dsp::TubeShape<Pair> shape(Pair(left.amount));
        const Pair rate(left.tubeRate);
        Pair e = pair(left.tubeBias, right.tubeBias);
        for (int i = 0; i < n; ++i)
        {
            const Pair y = dsp::tubeSample(pair(l[i], r[i]), e, rate, shape);
            l[i] = dsp::stereo::leftOf(y);
            r[i] = dsp::stereo::rightOf(y);
        }
        left.tubeBias = dsp::stereo::leftOf(e);
        right.tubeBias = dsp::stereo::rightOf(e);
    }
    else
    {
        left.tube(l, n);
        right.tube(r, n);
    }
    const float out = 1.0f / std::sqrt(g);
    scale(l, n, out);
    scale(r, n, out);
}
