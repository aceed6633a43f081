#pragma once

#include "dsp/ZeroedBuffer.h"
#include "dsp/effects/EffectKernels.h"

#include <array>
#include <vector>

// A peak limiter with a short hold: a sample above 1 sets the gain to bring it to 1, then the
// gain recovers, slowly during the second half of the hold and quickly after it. A sample that
// is not finite comes out as silence.
struct HoldLimiter
{
    static constexpr int hold = 50;

    void prepare(double sampleRate);
    void reset();
    void process(float* samples, int n);

    float gain = 1.0f;
    float counter = 0.0f;
    float release = 0.0f;
};

// Stereo reverberator: sixteen all-pass sections embedded in one interleaved stereo ring, the
// two channels feeding each other through damped feedback, then a low cut, a ducker driven
// by the dry input, a gate and limiters.
class MirlReverb2
{
public:
    static constexpr int ringFrames = 32768;
    static constexpr int sectionCount = 8;
    static constexpr float bypassMix = 0.005f;

    MirlReverb2();

    // Sample rate, and silence: every delay, filter and envelope starts again from rest.
    void prepare(double sampleRate);

    // The refresh: size, colour, gate and ducking, each clamped to 0..1 (NaN as 0), which keeps
    // the loop gain at most 0.8.
    void updateReverb(float size, float color, float gate, float ducking);

    // One block of at most kEffectPieceSize samples, in place, at the given mix (clamped to
    // 0..1); below 0.005 the block passes untouched and nothing moves. Longer blocks are left
    // as they are.
    void blockMultiTapBasedReverbWithDuckingAndGate(float* left, float* right, int n, float mix);

    float getDuckGain() const { return duckGain; }
    float getGateGain() const { return gateGain; }
    float getFeedback() const { return 0.6f * size + 0.2f; }
    float getLowCutCoefficient() const { return lowCutCoefficient; }

    // Zeros what holds sound: the ring (when anything was written) and the filters. The gate,
    // the ducker and the limiters keep what a quiet input left them.
    void silence();

private:
    void clearState();

    double sampleRate = 44100.0;
    float size = 0.0f, color = 0.0f;
    // Unmapped until the reverb first runs (dsp::ZeroedBuffer): a patch without reverb costs
    // nothing for it.
    dsp::ZeroedBuffer<double> ring;
    bool ringHoldsAudio = false;
    int framePosition = 0;
    double leftDamp = 0.0, rightDamp = 0.0;
    float lowCutCoefficient = 0.0f;
    float lowCutState[2] = { 0.0f, 0.0f };
    float gateTarget = 0.0f, gateGain = 1.0f;
    int gateHold = 0;
    float duckGain = 1.0f;
    float gateCoefficient = 0.001f;
    float gateThreshold = 0.0f;
    float duckThreshold = 1.0f;
    float duckInput = 0.0f;
    HoldLimiter inputLimiter, outputLimiters[2];
    std::array<float, dsp::kEffectPieceSize> dryLeft {}, dryRight {};
};
