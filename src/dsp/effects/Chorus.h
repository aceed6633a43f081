#pragma once

#include "dsp/effects/DelayRing.h"
#include "dsp/effects/EffectKernels.h"
#include "dsp/effects/StereoLanes.h"
#include "oscillators/SineOscillator.h"

#include <array>

// Stereo chorus: three delay taps per channel, each swept by a slow and a fast sine.
class Chorus
{
public:
    static constexpr int ringLength = 76800;
    static constexpr int tapCount = 3;

    Chorus();

    // Clears the rings, sets the tap delays and restarts every sweep at phase 0.
    void onSampleRateChange(double sampleRate);

    // The refresh: mix m and depth f, both 0..1. Mix 0 disables the stage.
    void setParameters(float mix, float depth);
    bool isEnabled() const { return enabled; }

    // One block of at most kEffectPieceSize samples, in place; longer blocks are left as they are.
    // While disabled nothing runs: rings and sweeps stand still.
    void process(float* left, float* right, int n);
    // A block of silence in the output's place: the sweeps move on as process() would move
    // them, nothing else runs. For a chain whose rings hold nothing but zeros.
    void skip(int n);
    // Zeros the rings (only what was written); sweeps and settings stay.
    void silence();

    // Tap delay without sweep, in samples.
    double getBaseDelay(int channel, int tap) const { return taps[tap].baseDelay[channel]; }

    // Dry and wet gains at mix m.
    static float dryGain(float mix);
    static float wetGain(float mix);

private:
    // A tap of both channels: their sweeps run side by side in lanes.
    struct Tap
    {
        double baseDelay[2] {};
        SineOscillator<dsp::stereo::DoublePair> slow, fast;
    };

    void addTaps(int channel, int start, int n);

    float mix = 0.5f;
    float depth = 0.0f;
    bool enabled = true;
    std::array<DelayRing, 2> rings;
    std::array<Tap, tapCount> taps;
    std::array<std::array<std::array<float, dsp::kEffectPieceSize>, tapCount>, 2> sweeps {};
    std::array<float, dsp::kEffectPieceSize> wet {};
};
