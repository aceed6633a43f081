/*
 * Tests the Chorus effect through its dry and wet gain formulas, impulse responses at depth 0 and
 * at full sweep, the disabled state at mix 0, and ring clearing on a rate change. makeChorus sets
 * the sample rate before the mix and depth. Signals come from the effect_signals helpers and go
 * through stereo process calls.
 */
#include "EffectSignals.h"
#include "dsp/effects/Chorus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace effect_signals;

namespace
{
std::unique_ptr<Chorus> makeChorus(double rate, float mix, float depth)
{
    auto chorus = std::make_unique<Chorus>();
    chorus->onSampleRateChange(rate);
    chorus->setParameters(mix, depth);
    return chorus;
}
} // namespace

TEST(Chorus, MixZeroSkipsTheStage)
{
    // At mix 0 the stage reports disabled, and both channels must come back bit-identical to the
    // input.
    auto chorus = makeChorus(48000.0, 0.0f, 1.0f);
    EXPECT_FALSE(chorus->isEnabled());
    const Signal input = noise(2048, 0.5f);
    Signal left = input, right = input;
    runStereo(left, right, [&](float* l, float* r, int n) { chorus->process(l, r, n); });
    EXPECT_EQ(left, input);
    EXPECT_EQ(right, input);

    // Nothing was written or swept meanwhile: enabling now gives the same as a fresh chorus.
    chorus->setParameters(1.0f, 1.0f);
    auto fresh = makeChorus(48000.0, 1.0f, 1.0f);
    Signal a = input, b = input, c = input, d = input;
    runStereo(a, b, [&](float* l, float* r, int n) { chorus->process(l, r, n); });
    runStereo(c, d, [&](float* l, float* r, int n) { fresh->process(l, r, n); });
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

TEST(Chorus, DryAndWetGainsFollowTheMix)
{
    struct Case
    {
        float mix, dry, wet;
    };
    // Mix 1 gives equal dry and wet gains of about 0.457; mix 0.5 gives √0.75 − 0.125 ≈ 0.741 dry
    // and 0.5/√2 − 0.125 ≈ 0.229 wet; mix 0 is dry only.
    for (const auto& c : { Case { 1.0f, 0.4571068f, 0.4571068f }, Case { 0.5f, std::sqrt(0.75f) - 0.125f, 0.5f / std::sqrt(2.0f) - 0.125f },
                           Case { 0.0f, 1.0f, 0.0f } })
    {
        EXPECT_NEAR(Chorus::dryGain(c.mix), c.dry, 1.0e-6f) << c.mix;
        EXPECT_NEAR(Chorus::wetGain(c.mix), c.wet, 1.0e-6f) << c.mix;
    }
    // Measured: an impulse's own sample carries the dry gain; the wet taps come much later.
    for (float mix : { 0.25f, 1.0f })
    {
        // At depth 0, sample 0 of the impulse response must hold exactly the dry gain, because
        // every wet tap lies hundreds of samples later.
        auto chorus = makeChorus(48000.0, mix, 0.0f);
        Signal left = impulse(256), right = impulse(256);
        chorus->process(left.data(), right.data(), 256);
        EXPECT_FLOAT_EQ(left[0], Chorus::dryGain(mix));
        EXPECT_FLOAT_EQ(right[0], Chorus::dryGain(mix));
    }
}

// At depth 0 the taps are fixed: each base delay d (in samples) puts the impulse on samples
// floor(d) and floor(d) + 1 with weights 1 - frac and frac.
TEST(Chorus, DepthZeroEchoesAnImpulseAtTheThreeTapDelays)
{
    const double rate = 48000.0;
    // Base delays per channel in milliseconds; left and right differ slightly, so their echoes
    // fall on different samples.
    const double tapMs[2][3] = { { 11.1, 25.1, 47.2 }, { 10.9, 25.3, 47.1 } };
    auto chorus = makeChorus(rate, 1.0f, 0.0f);
    Signal left = impulse(4096), right = impulse(4096);
    runStereo(left, right, [&](float* l, float* r, int n) { chorus->process(l, r, n); });

    const float wet = Chorus::wetGain(1.0f);
    for (int channel = 0; channel < 2; ++channel)
    {
        const Signal& out = channel == 0 ? left : right;
        Signal expected(out.size(), 0.0f);
        expected[0] = Chorus::dryGain(1.0f);
        for (double ms : tapMs[channel])
        {
            // For 11.1 ms at 48 kHz, d ≈ 532.8, so sample 532 gets about 0.2 of the wet gain and
            // sample 533 about 0.8.
            const auto d = static_cast<float>(rate * ms / 1000.0);
            const int k = static_cast<int>(d);
            expected[static_cast<size_t>(k)] += (1.0f - (d - k)) * wet;
            expected[static_cast<size_t>(k + 1)] += (d - k) * wet;
        }
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], expected[i], 1.0e-5f) << "channel " << channel << " sample " << i;
    }
}

// The sweep moves each delay by at most 10 %: at 192 kHz the longest tap stays within about
// 52 ms, far inside the ring, and the output stays finite.
TEST(Chorus, FullDepthSweepsStayWithinTenPercentAtHighRates)
{
    for (double rate : { 44100.0, 192000.0 })
    {
        auto chorus = makeChorus(rate, 1.0f, 1.0f);
        const int length = static_cast<int>(rate * 0.2);
        Signal left(static_cast<size_t>(length), 0.0f), right = left;
        // One impulse in a 0.2 s buffer: heard[0] is the dry sample at 0, so heard[1] is the
        // earliest wet tap.
        left[0] = right[0] = 1.0f;
        runStereo(left, right, [&](float* l, float* r, int n) { chorus->process(l, r, n); });
        EXPECT_TRUE(allFinite(left) && allFinite(right));
        const auto heard = indicesAbove(left, 1.0e-6f);
        ASSERT_FALSE(heard.empty());
        // The shortest tap, 11.1 ms shortened by at most 10 %, means no wet sample before 440 at
        // 44.1 kHz; the longest, 47.2 ms stretched by 10 % with two samples of slack, ends by 9970
        // at 192 kHz.
        EXPECT_GE(heard[1], static_cast<int>(rate * 0.0111 * 0.9)) << rate;
        EXPECT_LE(heard.back(), static_cast<int>(rate * 0.0472 * 1.1) + 2) << rate;
    }
}

TEST(Chorus, ASampleRateChangeClearsTheRings)
{
    auto chorus = makeChorus(48000.0, 1.0f, 0.5f);
    Signal left = noise(2048, 0.5f), right = noise(2048, 0.5f, 2);
    runStereo(left, right, [&](float* l, float* r, int n) { chorus->process(l, r, n); });
    // After the rate change, silence in must give exact zeros, so no earlier audio survives in
    // either ring.
    chorus->onSampleRateChange(96000.0);
    Signal silentL = constant(4096, 0.0f), silentR = silentL;
    runStereo(silentL, silentR, [&](float* l, float* r, int n) { chorus->process(l, r, n); });
    EXPECT_EQ(peak(silentL), 0.0f);
    EXPECT_EQ(peak(silentR), 0.0f);
}

TEST(Chorus, BlocksLongerThanAPieceAreLeftAlone)
{
    auto chorus = makeChorus(48000.0, 1.0f, 1.0f);
    // A 257-sample block is expected to come back untouched even at full mix and depth.
    const Signal input = noise(257, 0.5f);
    Signal left = input, right = input;
    chorus->process(left.data(), right.data(), 257);
    EXPECT_EQ(left, input);
}
