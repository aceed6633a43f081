#include "dsp/effects/Saturator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925;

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
    bias = 0.4f * a;
    amount = a;
}

void TwinTube::blockBasedDist(float* samples, int n)
{
    const float c = lowPass;
    const float a = amount;
    const dsp::TubeShape<float> shape(a);
    const float highGain = (1.0f - 0.2f * a) * shape.gain;
    float e = bias;
    float s1 = stage1, s2 = stage2, x1 = previousInput, p1 = previousStage1;
    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        s1 = s1 * (1.0f - c) + (x1 + x) * c * 0.5f;
        x1 = x;
        s2 = s2 * (1.0f - c) + (p1 + s1) * c * 0.5f;
        p1 = s1;
        const float low = s2;

        const float u = dsp::tubeSample(low, e, rate, shape);

        float h = (x - low) * highGain * (1.0f - e);
        e = dsp::adaptTubeBias(e, std::abs(h), shape.adaptThreshold, rate, a);
        h = dsp::softClip(h * shape.postGain, shape.clipThreshold);

        samples[i] = u + h;
    }
    bias = e;
    stage1 = s1;
    stage2 = s2;
    previousInput = x1;
    previousStage1 = p1;
}

Saturator::Saturator()
{
    prepare(44100.0);
    reset(0.0f);
}

void Saturator::prepare(double sampleRate)
{
    tubeRate = onePoleCoefficient(200.0, sampleRate);
    for (auto& stage : tubes)
        stage.prepare(sampleRate);
}

void Saturator::setAmount(float a)
{
    amount = a;
    drive = 1.7f * a + 0.05f;
    makeup = std::pow(a, 0.2f) * 0.85f + 1.0f / drive;
    for (auto& stage : tubes)
        stage.setAmount(a);
}

void Saturator::reset(float newAmount)
{
    setAmount(newAmount == -1.0f ? amount : newAmount);
    tubeBias = 0.4f * amount;
    for (auto& stage : tubes)
        stage.reset(amount);
}

void Saturator::process(float* samples, int n, float amountValue, float typeValue)
{
    setAmount(amountValue);
    if (typeValue != lastType)
    {
        lastType = typeValue;
        reset(-1.0f);
    }

    const float a = amount;
    const float level = 20.0f * a * a;
    // Below this the stage is bypassed bit for bit, so amount 0 costs nothing and changes nothing.
    if (level <= 0.001f)
        return;

    const SaturationType type = dsp::saturationTypeFromValue(typeValue);
    if (type == SaturationType::Crush)
    {
        const float steps = std::exp2(10.0f - 8.0f * std::sqrt(a)) - 1.0f;
        for (int i = 0; i < n; ++i)
            samples[i] = std::round(samples[i] * steps) / steps;
        return;
    }

    // Drive in by g, back out by 1/sqrt(g): louder settings gain level as they distort.
    const float g = 4.0f * level * level + 1.0f;
    scale(samples, n, g);
    switch (type)
    {
        case SaturationType::Dist1:
            for (int i = 0; i < n; ++i)
                samples[i] = dsp::rationalClip(samples[i] * drive) * makeup;
            break;
        case SaturationType::Dist2:
        {
            const float gain = 0.6f * a + 1.0f;
            const float first = 0.9f - 0.5f * a, second = 0.9f - 0.2f * a;
            for (int i = 0; i < n; ++i)
                samples[i] = dsp::softClip(dsp::softClip(samples[i] * gain, first), second);
            break;
        }
        case SaturationType::Tube:
        {
            const dsp::TubeShape<float> shape(a);
            float e = tubeBias;
            for (int i = 0; i < n; ++i)
                samples[i] = dsp::tubeSample(samples[i], e, tubeRate, shape);
            tubeBias = e;
            break;
        }
        default:
            tubes[0].blockBasedDist(samples, n);
            tubes[1].blockBasedDist(samples, n);
            break;
    }
    scale(samples, n, 1.0f / std::sqrt(g));
}
