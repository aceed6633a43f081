#include "dsp/effects/EffectChain.h"

#include <cmath>

EffectChain::EffectChain()
    : chorus(std::make_unique<Chorus>()), echo(std::make_unique<ColorEcho>()), reverb(std::make_unique<MirlReverb2>())
{
    prepare(sampleRate);
}

void EffectChain::prepare(double rate)
{
    sampleRate = rate;
    for (auto& saturator : saturators)
        saturator.prepare(rate);
    chorus->onSampleRateChange(rate);
    echo->prepare(rate);
    reverb->prepare(rate);
    requestRefreshAll();
}

void EffectChain::requestRefreshAll()
{
    for (auto& flag : refreshFlags)
        flag.store(true);
}

void EffectChain::applyRefreshes(const EffectSettings& s, double bpm)
{
    if (takeRefresh(Refreshable::Chorus))
        chorus->setParameters(s.chorusMix, s.chorusDepth);
    // The echo's delay is a number of beats: a new tempo needs new delays.
    if (takeRefresh(Refreshable::Echo) || bpm != echoTempo)
    {
        echoTempo = bpm;
        echo->updateEchoValues(s.echoMix, s.echoFeedback, s.echoTime, s.echoStereo, s.echoColor,
                               ColorEcho::beatsPerSecondFromTempo(bpm), s.echoFlutter, s.echoSaturation);
    }
    if (takeRefresh(Refreshable::Reverb))
        reverb->updateReverb(s.reverbSize, s.reverbColor, s.reverbGate, s.reverbDucking);
    if (takeRefresh(Refreshable::Compressor))
        for (auto& compressor : compressors)
            compressor.setParameters(s.compressor, sampleRate);
}

void EffectChain::skip(int n, const EffectSettings& s, double bpm)
{
    applyRefreshes(s, bpm);
    dsp::forEachEffectPiece(n, [&](int, int length) {
        chorus->skip(length);
        echo->skip(length);
    });
}

void EffectChain::silence()
{
    chorus->silence();
    echo->silence();
    reverb->silence();
    // The compressors' followers are left where the quiet input left them: their release
    // stalls a little short of unity gain in single precision, and a reset would not be
    // what a long silence leaves.
}

int EffectChain::tailSamples() const
{
    // The chorus's taps are shorter than a tenth of a second; the reverb's sections each hold
    // at most its ring.
    const double seconds = 0.1;
    const double samples = seconds * sampleRate + echo->longestDelay() + 2.0 * MirlReverb2::ringFrames;
    return static_cast<int>(std::ceil(samples));
}

void EffectChain::process(float* left, float* right, int n, const EffectSettings& s, double bpm)
{
    applyRefreshes(s, bpm);
    dsp::forEachEffectPiece(n, [&](int offset, int length) {
        float* l = left + offset;
        float* r = right + offset;
        Saturator::processPair(saturators[0], saturators[1], l, r, length, s.saturationAmount, s.saturationType);
        chorus->process(l, r, length);
        echo->process(l, r, length);
        reverb->blockMultiTapBasedReverbWithDuckingAndGate(l, r, length, s.reverbMix);
        Compressor::processPair(compressors[0], compressors[1], l, r, length);
    });
}
