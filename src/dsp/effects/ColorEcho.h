#pragma once

#include "dsp/effects/DelayRing.h"
#include "dsp/effects/EffectKernels.h"
#include "dsp/effects/StereoLanes.h"
#include "oscillators/SineOscillator.h"

#include <algorithm>
#include <array>

// Tempo-synchronised stereo feedback delay whose repeats are tilted by a colour filter,
// optionally saturated and wobbled by a slow flutter sine.
class ColorEcho
{
public:
    static constexpr int ringLength = 384000;
    // The flutter stretches a delay by up to 1 %.
    static constexpr float maxFlutterStretch = 1.01f;
    // Longest base delay whose flutter peak and interpolation neighbour stay inside the ring.
    static constexpr float maxBaseDelay = (ringLength - 2) / maxFlutterStretch;

    ColorEcho();

    // Sample rate, and silence: a ring full of audio at the old rate would replay at the
    // wrong pitch and time.
    void prepare(double sampleRate);

    // The refresh. All values 0..1 except beatsPerSecond (see beatsPerSecondFromTempo).
    // time 1 is two beats. A mix below 0.001 empties the rings so no old repeats return later
    // (once: a quiet echo refreshed again, at every step of a tempo ramp say, costs nothing).
    // While the echo sounds, a new delay is reached by a glide over glideSeconds rather than
    // a jump, which would click; the first refresh after prepare, or one that wakes a quiet
    // echo, sets it at once.
    void updateEchoValues(float mix, float feedback, float time, float stereo, float color, float beatsPerSecond,
                          float flutter, float saturation);

    // One block of at most kEffectPieceSize samples, in place; longer blocks are left as they are.
    // Both channels run side by side in lanes.
    void process(float* left, float* right, int n);
    // The same block, each channel on plain floats in turn: what process() computes, bit for
    // bit, without lanes. The reference the lanes are checked against.
    void processChannelsInTurn(float* left, float* right, int n);

    // Host tempo in beats per minute to what updateEchoValues takes; a tempo outside
    // 0.6..960 bpm counts as 120.
    static float beatsPerSecondFromTempo(double bpm);

    // A block of silence in the output's place: the flutter and a running delay glide move on
    // as process() would move them, nothing else runs. For an echo whose rings hold only zeros.
    void skip(int n);
    // Zeros the rings (only what was written) and the colour filter; flutter and settings stay.
    void silence();
    // How long, in samples, a repeat can stay in the rings before it is heard (or fed back).
    float longestDelay() const
    {
        return std::max({ delay[0], delay[1], targetDelay[0], targetDelay[1] }) * maxFlutterStretch;
    }

    // The delay the refreshes asked for; the one that plays glides to it.
    float getDelay(int channel) const { return targetDelay[channel]; }
    float getPlayingDelay(int channel) const { return delay[channel]; }
    // Samples zeroed in the rings so far: what emptying them has cost (for cost tests).
    long long getSamplesCleared() const { return samplesCleared; }

    static constexpr double glideSeconds = 0.1;
    float getFeedback() const { return feedback; }
    float getColorCoefficient() const { return colorCoefficient; }
    bool isActive() const { return mix >= 0.001f; }

private:
    struct Channel
    {
        DelayRing ring;
        float colorState = 0.0f;
    };

    // The settings every repeat of the block is shaped with, in lanes of T.
    template <typename T>
    struct RepeatShape;
    template <typename T>
    RepeatShape<T> repeatShape() const;

    // Runs both flutter sines along the block into each channel's stretched delay, moving the
    // delays along their glide.
    void stretchDelays(int n);
    void glideOneSample();
    void emptyRings();
    void processChannel(int channel, float* samples, int n);

    double sampleRate = 44100.0;
    float mix = 0.0f;
    float feedback = 0.0f;
    float color = 0.5f;
    float delay[2] = { 10000.0f, 10000.0f };
    float targetDelay[2] = { 10000.0f, 10000.0f };
    float glideStep[2] = { 0.0f, 0.0f };
    int glideRemaining = 0;
    // Until the first refresh after prepare the delays are provisional and are set, not glided.
    bool delaysSet = false;
    // Whether anything was written into the rings since they were last emptied.
    bool ringsHoldAudio = false;
    long long samplesCleared = 0;
    float colorCoefficient = 0.0f;
    float flutterDepth = 0.0f; // 0.01 * flutter^2
    float saturation = 0.0f;
    float saturationDrive = 0.1f;
    float saturationMakeup = 10.0f;
    std::array<Channel, 2> channels;
    // Both channels' flutter sines side by side in lanes.
    SineOscillator<dsp::stereo::DoublePair> flutterLfos;
    std::array<std::array<float, dsp::kEffectPieceSize>, 2> stretchedDelays {};
};
