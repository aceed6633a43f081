/*
 * These tests check how EffectChain applies settings. Chorus, echo, reverb room and compressor
 * keep their settings until requestRefresh, while saturation and reverb mix change on every block.
 * They also check that a tempo change moves the echo, that prepare's rate reaches the stages, and
 * that long blocks match short ones. neutralChain prepares a chain at 48 kHz and runs one silent
 * 16-sample block so it takes its first settings. render then pushes 3000 samples of seeded noise
 * through it. Most tests compare a chain with a reference built identically, so any difference
 * comes from the one change under test.
 */
#include "EffectSignals.h"
#include "dsp/effects/EffectChain.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace effect_signals;

namespace
{
constexpr double rate = 48000.0;

// A fresh chain that has taken the neutral settings, with every stage off.
std::unique_ptr<EffectChain> neutralChain(const EffectSettings& settings)
{
    auto chain = std::make_unique<EffectChain>();
    chain->prepare(rate);
    // This silent block is what fixes the refreshable stages' settings; later changes wait for a
    // refresh.
    Signal l = constant(16, 0.0f), r = l;
    chain->process(l.data(), r.data(), 16, settings, 120.0);
    return chain;
}

std::pair<Signal, Signal> render(EffectChain& chain, const EffectSettings& settings, double bpm = 120.0)
{
    // A different seed on the right exposes swapped or shared channels.
    Signal left = noise(3000, 0.8f), right = noise(3000, 0.8f, 2);
    chain.process(left.data(), right.data(), static_cast<int>(left.size()), settings, bpm);
    return { left, right };
}
} // namespace

// Each refreshable stage keeps its last settings until its refresh is asked for, then takes
// the new ones at the start of the next block.
TEST(EffectChain, RefreshableStagesWaitForTheirRefresh)
{
    struct Case
    {
        const char* name;
        EffectChain::Refreshable effect;
        std::function<void(EffectSettings&)> change;
    };
    const Case cases[] = {
        { "chorus", EffectChain::Refreshable::Chorus, [](EffectSettings& s) { s.chorusMix = 1.0f; } },
        { "echo", EffectChain::Refreshable::Echo, [](EffectSettings& s) { s.echoMix = 1.0f; s.echoFeedback = 0.5f; s.echoTime = 0.01f; } },
        { "reverb", EffectChain::Refreshable::Reverb, [](EffectSettings& s) { s.reverbSize = 1.0f; s.reverbColor = 1.0f; } },
        { "compressor", EffectChain::Refreshable::Compressor, [](EffectSettings& s) { s.compressor.mix = 1.0f; s.compressor.threshold = 0.0f; } },
    };
    for (const auto& c : cases)
    {
        EffectSettings before;
        if (c.effect == EffectChain::Refreshable::Reverb)
            before.reverbMix = 1.0f; // the mix follows every block; the room waits
        auto chain = neutralChain(before), reference = neutralChain(before);
        EffectSettings after = before;
        c.change(after);

        // Both chains render the same noise on each call, so their states stay in lockstep and
        // only the refresh can set them apart.
        EXPECT_EQ(render(*chain, after), render(*reference, before)) << c.name << " changed without a refresh";
        chain->requestRefresh(c.effect);
        EXPECT_NE(render(*chain, after), render(*reference, before)) << c.name << " ignored its refresh";
    }
}

TEST(EffectChain, SaturationAndReverbMixFollowEveryBlock)
{
    EffectSettings off;
    auto chain = neutralChain(off), reference = neutralChain(off);
    // The unary plus turns each captureless lambda into a function pointer, giving the initializer
    // list one element type.
    for (auto change : { +[](EffectSettings& s) { s.saturationAmount = 0.5f; }, +[](EffectSettings& s) { s.reverbMix = 0.5f; } })
    {
        EffectSettings on = off;
        change(on);
        // No refresh is requested, so any difference shows the setting took effect on this block.
        EXPECT_NE(render(*chain, on), render(*reference, off));
    }
}

TEST(EffectChain, ANewTempoResynchronisesTheEcho)
{
    EffectSettings s;
    s.echoMix = 0.5f;
    s.echoTime = 0.5f;
    auto chain = neutralChain(s);
    // At 120 bpm a beat lasts 0.5 s, 24000 samples at 48 kHz; at 60 bpm it doubles to 48000, with
    // no refresh requested.
    EXPECT_FLOAT_EQ(chain->getEcho().getDelay(0), 24000.0f);
    render(*chain, s, 60.0);
    EXPECT_FLOAT_EQ(chain->getEcho().getDelay(0), 48000.0f);
}

TEST(EffectChain, ThePreparedRateReachesEveryStage)
{
    EffectSettings s;
    s.echoMix = 0.5f;
    s.echoTime = 0.5f;
    s.compressor = { 0.0f, 0.0f, 1.0f, 0.0f, 1.0f };
    auto chain = neutralChain(s);
    // After re-preparing at 96 kHz, the same half second at 120 bpm must be 48000 samples.
    chain->prepare(96000.0);
    render(*chain, s);
    EXPECT_FLOAT_EQ(chain->getEcho().getDelay(0), 48000.0f);
    EXPECT_LT(chain->getCompressorMeter(), 1.0f);
}

TEST(EffectChain, LongBlocksRunInPiecesLikeShortOnes)
{
    EffectSettings s;
    s.saturationAmount = 0.3f;
    s.saturationType = 0.04f;
    s.chorusMix = 0.5f;
    s.chorusDepth = 0.7f;
    s.echoMix = 0.4f;
    s.echoFeedback = 0.6f;
    s.echoTime = 0.02f;
    s.echoFlutter = 0.5f;
    s.reverbMix = 0.3f;
    s.reverbSize = 0.6f;
    s.compressor = { 0.2f, 0.3f, 0.1f, 0.4f, 0.8f };
    auto whole = neutralChain(s), pieces = neutralChain(s);
    // Both chains are refreshed so every stage runs with the full settings, not the ones taken in
    // the silent block.
    whole->requestRefreshAll();
    pieces->requestRefreshAll();
    Signal a = noise(5000, 0.7f), b = noise(5000, 0.7f, 3), c = a, d = b;
    whole->process(a.data(), b.data(), 5000, s, 120.0);
    // Fifty 100-sample blocks must produce exactly the same samples as one 5000-sample block.
    for (int offset = 0; offset < 5000; offset += 100)
        pieces->process(c.data() + offset, d.data() + offset, 100, s, 120.0);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
    // A meter below 1 proves the compressor was active, so the equality is not met by a stage
    // doing nothing.
    EXPECT_LT(whole->getCompressorMeter(), 1.0f);
}
