#include "dsp/effects/ColorEcho.h"
#include "dsp/RationalTangent.h"

#include <algorithm>
#include <cmath>

ColorEcho::ColorEcho()
{
    for (auto& channel : channels)
        channel.ring.allocate(ringLength);
}

void ColorEcho::prepare(double rate)
{
    sampleRate = rate;
    for (auto& channel : channels)
    {
        channel.ring.clear();
        channel.colorState = 0.0f;
    }
}

float ColorEcho::beatsPerSecondFromTempo(double bpm)
{
    const double beatsPerSecond = bpm / 60.0;
    return beatsPerSecond < 0.01 || beatsPerSecond > 16.0 ? 2.0f : static_cast<float>(beatsPerSecond);
}

void ColorEcho::updateEchoValues(float newMix, float newFeedback, float time, float stereo, float newColor,
                                 float beatsPerSecond, float flutter, float newSaturation)
{
    const auto fs = static_cast<float>(sampleRate);
    float synced = 2.0f * time * fs / beatsPerSecond;
    float spread = synced * stereo * 0.02f;
    // Slow tempos at high rates can ask for more than the ring holds. Halving keeps the repeats
    // on the beat grid (two beats become one, then a half), where clamping would not.
    while (synced + spread > maxBaseDelay)
    {
        synced *= 0.5f;
        spread *= 0.5f;
    }
    const float shortest = std::ceil(fs / (64.0f * beatsPerSecond));
    delay[0] = std::min(std::max(synced - spread, shortest), maxBaseDelay);
    delay[1] = std::min(std::max(synced + spread, shortest), maxBaseDelay);

    mix = newMix;
    color = newColor;
    if (mix < 0.001f)
        for (auto& channel : channels)
            channel.ring.clear();

    // At exactly 1 the repeats would never fade.
    feedback = newFeedback == 1.0f ? 0.995f : (newFeedback > 1.0f || newFeedback < 0.0f ? 0.0f : newFeedback);

    const double leftHz = 1.0 + 0.25 * flutter;
    const double rightHz = leftHz + 0.15 * stereo * flutter;
    channels[0].flutterLfo.setIncrement(leftHz / sampleRate);
    channels[1].flutterLfo.setIncrement(rightHz / sampleRate);
    flutterDepth = 0.01f * flutter * flutter;

    colorCoefficient = static_cast<float>(dsp::rationalTangentOfFraction((1500.0f - 1000.0f * color) / (2.0f * fs)));

    saturation = newSaturation;
    saturationDrive = 5.0f * saturation + 0.1f;
    saturationMakeup = (1.0f - newFeedback) * std::pow(saturation, 0.2f) * 0.04f + 1.0f / saturationDrive;
}

void ColorEcho::process(float* left, float* right, int n)
{
    if (!isActive() || n > dsp::kEffectPieceSize)
        return;
    processChannel(channels[0], delay[0], left, n);
    processChannel(channels[1], delay[1], right, n);
}

void ColorEcho::processChannel(Channel& channel, float baseDelay, float* samples, int n)
{
    for (int i = 0; i < n; ++i)
        flutterBuffer[i] = static_cast<float>(channel.flutterLfo.next());

    const float dryGain = mix <= 0.5f ? 1.0f : std::sqrt(1.0f - 2.0f * (mix - 0.5f));
    // Colour below 0.5 removes highs (at 0 only the low-passed part is left), above 0.5 lows.
    const bool darker = color <= 0.5f;
    const float tilt = darker ? -(1.0f - 2.0f * color) : -(2.0f * color - 1.0f);
    const bool filtered = color != 0.5f;
    const float g = colorCoefficient / (1.0f + colorCoefficient);
    const bool saturated = saturation > 0.0f;

    DelayRing& ring = channel.ring;
    float s = channel.colorState;
    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float stretched = baseDelay * (1.0f + flutterDepth * flutterBuffer[i]);
        float y = feedback * ring.readBehind(ring.getWriteIndex(), stretched);
        if (filtered)
        {
            const float v = (y - s) * g;
            const float lowPassed = s + v;
            s = lowPassed + v;
            y += darker ? (y - lowPassed) * tilt : lowPassed * tilt;
        }
        if (saturated)
            y = dsp::rationalClip(y * saturationDrive) * saturationMakeup;
        samples[i] = y * mix + dryGain * x;
        ring.push(x + y);
    }
    channel.colorState = s;
}
