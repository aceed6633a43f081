/*
 * Tempo-synced stereo echo whose repeats pass through a colour tilt filter and an optional
 * saturator before going back into each channel's delay ring. updateEchoValues() sets target
 * delays, gliding to them only while the echo sounds, plus feedback, flutter, colour and
 * saturation values. process() or processChannelsInTurn() stretches the delays per sample, reads
 * each ring, shapes the repeat, mixes it with the dry input and pushes input plus repeat back.
 * ringsHoldAudio records whether anything was written since the last clear, so emptyRings() clears
 * only then.
 */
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
    ringsHoldAudio = true; // whatever the rings hold was recorded at another rate
    emptyRings();
    for (auto& channel : channels)
        channel.colorState = 0.0f;
    delaysSet = false;
    glideRemaining = 0;
}

void ColorEcho::emptyRings()
{
    if (!ringsHoldAudio)
        return;
    for (auto& channel : channels)
    {
        channel.ring.clear();
        samplesCleared += channel.ring.length();
    }
    ringsHoldAudio = false;
}

float ColorEcho::beatsPerSecondFromTempo(double bpm)
{
    const double beatsPerSecond = bpm / 60.0;
    // Tempos below 0.6 or above 960 BPM fall back to 2 beats per second, that is 120 BPM.
    return beatsPerSecond < 0.01 || beatsPerSecond > 16.0 ? 2.0f : static_cast<float>(beatsPerSecond);
}

void ColorEcho::updateEchoValues(float newMix, float newFeedback, float time, float stereo, float newColor,
                                 float beatsPerSecond, float flutter, float newSaturation)
{
    const auto fs = static_cast<float>(sampleRate);
    // Samples for 2 * time beats: time 0.5 at 48000 Hz and 120 BPM gives 24000 samples, one beat.
    float synced = 2.0f * time * fs / beatsPerSecond;
    float spread = synced * stereo * 0.02f;
    // Slow tempos at high rates can ask for more than the ring holds. Halving keeps the repeats
    // on the beat grid (two beats become one, then a half), where clamping would not.
    while (synced + spread > maxBaseDelay)
    {
        synced *= 0.5f;
        spread *= 0.5f;
    }
    // A 64th of a beat is the shortest delay: 48000 / 128 = 375 samples at 120 BPM.
    const float shortest = std::ceil(fs / (64.0f * beatsPerSecond));
    targetDelay[0] = std::min(std::max(synced - spread, shortest), maxBaseDelay);
    targetDelay[1] = std::min(std::max(synced + spread, shortest), maxBaseDelay);

    // Only a sounding echo glides: a quiet one has nothing to click.
    const bool glides = delaysSet && isActive() && newMix >= 0.001f;
    const int glideLength = static_cast<int>(glideSeconds * sampleRate);
    if (glides && glideLength > 0 && (targetDelay[0] != delay[0] || targetDelay[1] != delay[1]))
    {
        for (int c = 0; c < 2; ++c)
            glideStep[c] = (targetDelay[c] - delay[c]) / static_cast<float>(glideLength);
        glideRemaining = glideLength;
    }
    else
    {
        delay[0] = targetDelay[0];
        delay[1] = targetDelay[1];
        glideRemaining = 0;
    }
    delaysSet = true;

    mix = newMix;
    color = newColor;
    if (mix < 0.001f)
        emptyRings();

    // At exactly 1 the repeats would never fade.
    feedback = newFeedback == 1.0f ? 0.995f : (newFeedback > 1.0f || newFeedback < 0.0f ? 0.0f : newFeedback);

    const double leftHz = 1.0 + 0.25 * flutter;
    // Flutter 1 and stereo 1 give 1.25 Hz on the left and 1.4 Hz on the right.
    const double rightHz = leftHz + 0.15 * stereo * flutter;
    // The half-step tangents, as SineOscillator::setIncrement takes them.
    constexpr double pi = SineOscillator<double>::pi;
    flutterLfos.setHalfStepTangent(
        dsp::stereo::pair(std::tan(pi * (leftHz / sampleRate)), std::tan(pi * (rightHz / sampleRate))));
    flutterDepth = 0.01f * flutter * flutter;

    // The colour corner runs from 1500 Hz at colour 0 to 500 Hz at colour 1; at 48000 Hz colour 0
    // passes 1500 / 96000 = 0.015625.
    colorCoefficient = static_cast<float>(dsp::rationalTangentOfFraction((1500.0f - 1000.0f * color) / (2.0f * fs)));

    saturation = newSaturation;
    saturationDrive = 5.0f * saturation + 0.1f;
    // At saturation 1 and feedback 0.5: drive 5.1, makeup 0.5 * 0.04 + 1 / 5.1, about 0.216.
    saturationMakeup = (1.0f - newFeedback) * std::pow(saturation, 0.2f) * 0.04f + 1.0f / saturationDrive;
}

template <typename T>
struct ColorEcho::RepeatShape
{
    // Held as T, a float or a pair of lanes, so both process paths share shapeRepeat; the flags
    // stay bool because they choose branches for every lane at once.
    T feedback, colorGain, tilt, drive, makeup, mix, dryGain;
    bool filtered, darker, saturated;
};

template <typename T>
ColorEcho::RepeatShape<T> ColorEcho::repeatShape() const
{
    // Mix above 0.5 fades the dry signal: 0.75 gives sqrt(0.5), about 0.707, and 1 removes it.
    const float dryGain = mix <= 0.5f ? 1.0f : std::sqrt(1.0f - 2.0f * (mix - 0.5f));
    // Colour below 0.5 removes highs (at 0 only the low-passed part is left), above 0.5 lows.
    const bool darker = color <= 0.5f;
    // At colour 0 the tilt -1 leaves only the low-passed part; at colour 1 it subtracts the
    // low-passed part, leaving the highs; colour 0.25 gives -0.5.
    const float tilt = darker ? -(1.0f - 2.0f * color) : -(2.0f * color - 1.0f);
    const float g = colorCoefficient / (1.0f + colorCoefficient);
    return { T(feedback), T(g),   T(tilt),         T(saturationDrive), T(saturationMakeup),
             T(mix),      T(dryGain), color != 0.5f, darker,            saturation > 0.0f };
}

namespace
{
// The repeat read from the ring, turned into what goes out and back in: feedback, the colour
// tilt (its filter state s runs from sample to sample) and the saturation.
template <typename T, typename Shape>
T shapeRepeat(T delayed, T& s, const Shape& shape)
{
    T y = shape.feedback * delayed;
    if (shape.filtered)
    {
        // A one-pole low-pass of the repeat: lowPassed is its output, and s moves on by a second
        // v.
        const T v = (y - s) * shape.colorGain;
        const T lowPassed = s + v;
        s = lowPassed + v;
        y += shape.darker ? (y - lowPassed) * shape.tilt : lowPassed * shape.tilt;
    }
    if (shape.saturated)
        y = dsp::rationalClip(y * shape.drive) * shape.makeup;
    return y;
}
} // namespace

void ColorEcho::glideOneSample()
{
    if (glideRemaining <= 0)
        return;
    // The last step snaps to the target so rounding in the summed steps leaves no residue.
    if (--glideRemaining == 0)
    {
        delay[0] = targetDelay[0];
        delay[1] = targetDelay[1];
    }
    else
    {
        delay[0] += glideStep[0];
        delay[1] += glideStep[1];
    }
}

void ColorEcho::stretchDelays(int n)
{
    // Whatever runs after this writes into the rings.
    ringsHoldAudio = true;
    for (int i = 0; i < n; ++i)
    {
        glideOneSample();
        // One flutter pair per sample scales each channel's glided delay by 1 + flutterDepth times
        // its own value.
        const auto flutter = flutterLfos.next();
        for (size_t c = 0; c < 2; ++c)
            stretchedDelays[c][static_cast<size_t>(i)] =
                delay[c] * (1.0f + flutterDepth * static_cast<float>(flutter.get(c)));
    }
}

void ColorEcho::skip(int n)
{
    // Advances glide and flutter by the same n steps process() would, without touching the rings.
    if (!isActive() || n > dsp::kEffectPieceSize)
        return;
    for (int i = 0; i < n; ++i)
    {
        glideOneSample();
        flutterLfos.next();
    }
}

void ColorEcho::silence()
{
    emptyRings();
    for (auto& channel : channels)
        channel.colorState = 0.0f;
}

void ColorEcho::process(float* left, float* right, int n)
{
    if (!isActive() || n > dsp::kEffectPieceSize)
        return;
    stretchDelays(n);

    // Only the rings are read and written per channel; the colour filter's chain, the
    // saturation's division and the mixing run once for both.
    using dsp::stereo::Pair, dsp::stereo::pair, dsp::stereo::leftOf, dsp::stereo::rightOf;
    const auto shape = repeatShape<Pair>();
    DelayRing& leftRing = channels[0].ring;
    DelayRing& rightRing = channels[1].ring;
    const auto& leftDelays = stretchedDelays[0];
    const auto& rightDelays = stretchedDelays[1];
    // Both channels' colour memory rides in one pair and is stored back after the loop.
    Pair s = pair(channels[0].colorState, channels[1].colorState);
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<size_t>(i);
        // Read before push: the delay counts back from the position this sample is about to fill.
        const Pair delayed = pair(leftRing.readBehind(leftRing.getWriteIndex(), leftDelays[k]),
                                  rightRing.readBehind(rightRing.getWriteIndex(), rightDelays[k]));
        const Pair x = pair(left[i], right[i]);
        const Pair y = shapeRepeat(delayed, s, shape);
        const Pair out = y * shape.mix + shape.dryGain * x;
        // Input plus the shaped repeat goes back in, so each further pass multiplies by feedback
        // once more.
        const Pair fed = x + y;
        left[i] = leftOf(out);
        right[i] = rightOf(out);
        leftRing.push(leftOf(fed));
        rightRing.push(rightOf(fed));
    }
    channels[0].colorState = leftOf(s);
    channels[1].colorState = rightOf(s);
}

void ColorEcho::processChannelsInTurn(float* left, float* right, int n)
{
    if (!isActive() || n > dsp::kEffectPieceSize)
        return;
    // Delays are stretched once for both channels, then each channel runs the scalar path alone.
    stretchDelays(n);
    processChannel(0, left, n);
    processChannel(1, right, n);
}

void ColorEcho::processChannel(int channel, float* samples, int n)
{
    const auto shape = repeatShape<float>();
    Channel& own = channels[static_cast<size_t>(channel)];
    const auto& delays = stretchedDelays[static_cast<size_t>(channel)];
    DelayRing& ring = own.ring;
    float s = own.colorState;
    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float y = shapeRepeat(ring.readBehind(ring.getWriteIndex(), delays[static_cast<size_t>(i)]), s, shape);
        samples[i] = y * shape.mix + shape.dryGain * x;
        ring.push(x + y);
    }
    own.colorState = s;
}
