#pragma once

#include "dsp/effects/Chorus.h"
#include "dsp/effects/ColorEcho.h"
#include "dsp/effects/Compressor.h"
#include "dsp/effects/MirlReverb2.h"
#include "dsp/effects/Saturator.h"

#include <array>
#include <atomic>
#include <memory>

// Every effect setting, each 0..1, as the owner reads them from its parameters.
struct EffectSettings
{
    float saturationAmount = 0.0f, saturationType = 0.0f;
    float chorusMix = 0.0f, chorusDepth = 0.0f;
    float echoFeedback = 0.0f, echoTime = 0.0f, echoStereo = 0.0f, echoColor = 0.5f, echoMix = 0.0f,
          echoFlutter = 0.0f, echoSaturation = 0.0f;
    float reverbSize = 0.0f, reverbColor = 0.0f, reverbGate = 0.0f, reverbDucking = 0.0f, reverbMix = 0.0f;
    CompressorSettings compressor;
};

inline bool operator==(const CompressorSettings& a, const CompressorSettings& b)
{
    return a.attack == b.attack && a.release == b.release && a.hold == b.hold && a.threshold == b.threshold
        && a.mix == b.mix;
}

inline bool operator==(const EffectSettings& a, const EffectSettings& b)
{
    return a.saturationAmount == b.saturationAmount && a.saturationType == b.saturationType
        && a.chorusMix == b.chorusMix && a.chorusDepth == b.chorusDepth && a.echoFeedback == b.echoFeedback
        && a.echoTime == b.echoTime && a.echoStereo == b.echoStereo && a.echoColor == b.echoColor
        && a.echoMix == b.echoMix && a.echoFlutter == b.echoFlutter && a.echoSaturation == b.echoSaturation
        && a.reverbSize == b.reverbSize && a.reverbColor == b.reverbColor && a.reverbGate == b.reverbGate
        && a.reverbDucking == b.reverbDucking && a.reverbMix == b.reverbMix && a.compressor == b.compressor;
}

// The effects after the voices, in order: saturation per channel, chorus, echo, reverb,
// compressor, all at the host rate. Chorus, echo, reverb and compressor take their settings
// only when their refresh is requested (cheap to ask from any thread, done at the start of the
// next block); saturation and the reverb's mix follow the settings every block.
class EffectChain
{
public:
    enum class Refreshable
    {
        Chorus,
        Echo,
        Reverb,
        Compressor
    };
    static constexpr int refreshableCount = 4;

    EffectChain();

    // Message or audio thread, never during process(): sets the rate and silences every
    // stage, so nothing recorded at the old rate replays. Requests every refresh.
    void prepare(double sampleRate);

    // Any thread, wait-free.
    void requestRefresh(Refreshable effect) { refreshFlags[static_cast<size_t>(effect)].store(true); }
    void requestRefreshAll();

    // Audio thread: one block of any length, in place. bpm is the host tempo; a change of tempo
    // re-synchronises the echo.
    void process(float* left, float* right, int n, const EffectSettings& settings, double bpm);

    // Audio thread: a block of silence in place of process() for a chain whose every stage
    // holds nothing but zeros (after silence()) and whose input is silent: the output would be
    // silent too, so only what moves on its own (the chorus sweeps, the echo's flutter) moves.
    void skip(int n, const EffectSettings& settings, double bpm);
    // Audio thread: zeros every stage's memory of sound (delay rings, filters), as a long
    // silence would leave it; sweeps, envelope followers and settings stay.
    void silence();
    // How many samples of silent output show that nothing is left in the chain: the longest a
    // sound can stay in a ring, at the present settings, before it is heard again.
    int tailSamples() const;

    // Any thread: the compressor's gain on the left channel after the last block (1 = none).
    float getCompressorMeter() const { return compressors[0].getMeterGain(); }

    double getSampleRate() const { return sampleRate; }
    const ColorEcho& getEcho() const { return *echo; }

private:
    bool takeRefresh(Refreshable effect) { return refreshFlags[static_cast<size_t>(effect)].exchange(false); }
    void applyRefreshes(const EffectSettings& settings, double bpm);

    double sampleRate = 44100.0;
    double echoTempo = 0.0;
    std::array<std::atomic<bool>, refreshableCount> refreshFlags {};
    std::array<Saturator, 2> saturators;
    std::unique_ptr<Chorus> chorus;
    std::unique_ptr<ColorEcho> echo;
    std::unique_ptr<MirlReverb2> reverb;
    std::array<Compressor, 2> compressors;
};
