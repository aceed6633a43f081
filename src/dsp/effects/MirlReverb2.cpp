#include "dsp/effects/MirlReverb2.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr int ringMask = 2 * MirlReverb2::ringFrames - 1;

// Each channel's all-pass sections as pairs of tap positions, in units of three frames behind
// the write position. Sections 1, 4 and 7 also feed the channel's output.
constexpr int sectionTaps[2][MirlReverb2::sectionCount][2] = {
    { { 180, 361 }, { 1, 372 }, { 377, 568 }, { 801, 1078 }, { 377, 1457 }, { 1888, 2355 }, { 2384, 2437 }, { 2450, 3559 } },
    { { 140, 333 }, { 1, 346 }, { 351, 574 }, { 813, 1106 }, { 351, 1503 }, { 1900, 2363 }, { 2400, 2471 }, { 2448, 3599 } },
};
constexpr bool feedsOutput[MirlReverb2::sectionCount] = { false, true, false, false, true, false, false, true };
constexpr double allPassGain = 0.4;
// The feedback paths read this far back (in ring indices: frames x 2).
constexpr int leftFeedbackOffset = 21702;
constexpr int rightFeedbackOffset = 22674;

// Runs the channel's eight sections at ring index p and returns its output tap sum.
double runSections(double* ring, int p, const int (&taps)[MirlReverb2::sectionCount][2])
{
    double sum = 0.0;
    for (int j = 0; j < MirlReverb2::sectionCount; ++j)
    {
        double& a = ring[(p - 6 * taps[j][0]) & ringMask];
        double& b = ring[(p - 6 * taps[j][1]) & ringMask];
        const double u = a - allPassGain * b;
        a = u;
        b += allPassGain * u;
        if (feedsOutput[j])
            sum += ring[(p - 2 - 6 * taps[j][1]) & ringMask];
    }
    return sum;
}

float unitRange(float value)
{
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

void mixWithDry(float* wet, const float* dry, int n, float mix)
{
    const float dryGain = std::sqrt(1.0f - mix);
    for (int i = 0; i < n; ++i)
        wet[i] *= mix;
    if (dryGain == 0.0f)
        return;
    if (dryGain == 1.0f)
        for (int i = 0; i < n; ++i)
            wet[i] += dry[i];
    else
        for (int i = 0; i < n; ++i)
            wet[i] += dryGain * dry[i];
}
} // namespace

void HoldLimiter::prepare(double sampleRate)
{
    release = static_cast<float>(1.0 - std::exp(-twoPi * 500.0 / sampleRate));
}

void HoldLimiter::reset()
{
    gain = 1.0f;
    counter = 0.0f;
}

void HoldLimiter::process(float* samples, int n)
{
    constexpr float halfHold = hold / 2;
    for (int i = 0; i < n; ++i)
    {
        // No gain brings a sample that is no number, or an infinite one, down to 1.
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
        counter -= 1.0f;
        if (counter <= 0.0f)
        {
            counter = 0.0f; // nothing below 0 is ever told apart
            gain += (1.0f - gain) * release;
        }
        else if (counter < halfHold)
            gain += 0.0625f * release * (1.0f - gain);
        const float magnitude = std::abs(samples[i]);
        if (magnitude > 1.0f && 1.0f / magnitude < gain)
        {
            gain = 1.0f / magnitude;
            counter = hold;
        }
        samples[i] *= gain;
    }
}

MirlReverb2::MirlReverb2() : ring(2 * ringFrames)
{
    prepare(44100.0);
}

void MirlReverb2::silence()
{
    if (ringHoldsAudio)
        std::fill_n(ring.data(), ring.size(), 0.0);
    ringHoldsAudio = false;
    leftDamp = rightDamp = 0.0;
    lowCutState[0] = lowCutState[1] = 0.0f;
}

void MirlReverb2::clearState()
{
    silence();
    framePosition = 0;
    gateTarget = 0.0f;
    gateGain = 1.0f;
    gateHold = 0;
    duckGain = 1.0f;
    inputLimiter.reset();
    for (auto& limiter : outputLimiters)
        limiter.reset();
}

void MirlReverb2::prepare(double rate)
{
    sampleRate = rate;
    inputLimiter.prepare(rate);
    for (auto& limiter : outputLimiters)
        limiter.prepare(rate);
    clearState();
}

void MirlReverb2::updateReverb(float newSize, float newColor, float newGate, float newDucking)
{
    // The loop gain 0.6 * size + 0.2 stays below 1 only for a size below 4/3: past it the
    // ring grows without end. Every setting is used within 0..1.
    size = unitRange(newSize);
    color = unitRange(newColor);
    const float gate = unitRange(newGate);
    const float ducking = unitRange(newDucking);
    // The low cut is tuned for the two rate bands; other rates keep what they had.
    if (sampleRate > 40000.0 && sampleRate < 80000.0)
        lowCutCoefficient = 0.003644f;
    else if (sampleRate > 80000.0)
        lowCutCoefficient = 0.002122f;
    gateCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * (gate + 1.0) / sampleRate));
    gateThreshold = 0.25f * gate * gate * gate;
    duckThreshold = 0.6f - 0.45f * ducking;
    duckInput = 2.0f * ducking;
}

void MirlReverb2::blockMultiTapBasedReverbWithDuckingAndGate(float* left, float* right, int n, float wetMix)
{
    const float mix = unitRange(wetMix); // above 1 the dry gain would be the root of a negative number
    if (mix < bypassMix || n > dsp::kEffectPieceSize)
        return;

    std::copy(left, left + n, dryLeft.begin());
    std::copy(right, right + n, dryRight.begin());
    inputLimiter.process(left, n);

    const double feedback = 0.6 * size + 0.2;
    const double damp = 0.9 * color * color + 0.1;
    const int gateHoldSamples = static_cast<int>(sampleRate) / 30;
    const float k = lowCutCoefficient;
    ringHoldsAudio = true;
    double* r = ring.data();

    for (int i = 0; i < n; ++i)
    {
        const float xL = left[i], xR = right[i];
        framePosition = (framePosition + 1) & (ringFrames - 1);
        const int p = 2 * framePosition;

        const double tapsL = runSections(r, p, sectionTaps[0]);
        const double tapsR = runSections(r, p + 1, sectionTaps[1]);

        leftDamp = leftDamp * (1.0 - damp) + damp * r[(p - leftFeedbackOffset) & ringMask];
        rightDamp = rightDamp * (1.0 - damp) + damp * r[(p + 1 - rightFeedbackOffset) & ringMask];
        // Each channel's loop returns into the other.
        r[p] = feedback * rightDamp + 0.25 * xL;
        r[p + 1] = feedback * leftDamp + 0.25 * xR;

        auto wetL = static_cast<float>(0.5 * tapsR + leftDamp);
        auto wetR = static_cast<float>(0.5 * tapsL + rightDamp);

        lowCutState[0] = lowCutState[0] * (1.0f - k) + k * wetL;
        wetL -= lowCutState[0];
        lowCutState[1] = lowCutState[1] * (1.0f - k) + k * wetR;
        wetR -= lowCutState[1];

        // Loud playing pulls the reverb down; it comes back over a few thousand samples.
        const float level = std::clamp(std::abs(xL) * duckInput + std::abs(wetL), 0.0f, 1.0f);
        if (level > duckThreshold && duckThreshold / level < duckGain)
            duckGain = duckThreshold / level;
        duckGain = duckGain * 0.9998f + 0.0002f;

        if (gateHold > 0)
            --gateHold;
        if (std::abs(wetL) > gateThreshold)
        {
            gateTarget = 1.0f;
            gateHold = gateHoldSamples;
        }
        else if (gateHold == 0)
            gateTarget = 0.0f;
        // The gate opens ten times faster than it closes.
        gateGain += (gateTarget - gateGain) * (gateTarget == 1.0f ? 10.0f * gateCoefficient : gateCoefficient);

        const float gain = duckGain * gateGain;
        left[i] = wetL * gain;
        right[i] = wetR * gain;
    }

    outputLimiters[0].process(left, n);
    outputLimiters[1].process(right, n);
    mixWithDry(left, dryLeft.data(), n, mix);
    mixWithDry(right, dryRight.data(), n, mix);
}
