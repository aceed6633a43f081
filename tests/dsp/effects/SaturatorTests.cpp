/*
 * Tests the Saturator stage, which processes samples in place from an amount and a type value and
 * keeps adaptive tube biases between calls. Most tests go through saturate, which builds a fresh
 * saturator prepared at 48 kHz and reset to zero, so no bias state carries from one run to the
 * next. The tests cover the bypass below a level threshold, out-of-range amounts, crush
 * quantisation, the output bounds and small-signal gains of the two distortion curves, tube bias
 * adaptation and re-seeding, finiteness on huge input, and how type values map to types.
 */
#include "EffectSignals.h"
#include "dsp/effects/Saturator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using namespace effect_signals;

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 4096;

// The type reaches process as its menu index times 0.01, so Tube at index 2 becomes 0.02.
float typeValue(SaturationType type) { return static_cast<float>(type) * 0.01f; }

// The signal is taken by value, so the caller's input stays unchanged and can be compared with the
// result.
Signal saturate(Signal s, float amount, SaturationType type)
{
    Saturator saturator;
    saturator.prepare(rate);
    saturator.reset(0.0f);
    runMono(s, [&](float* x, int n) { saturator.process(x, n, amount, typeValue(type)); });
    return s;
}

// The level 20 a^2 decides the bypass; sqrt(0.001 / 20) is where it starts to act.
const float bypassLimit = std::sqrt(0.001f / 20.0f);
} // namespace

TEST(Saturator, PassesBitExactWhileTheLevelIsAtMostAThousandth)
{
    const Signal input = noise(length, 0.9f);
    // t walks all five types, Dist1 through QuadTube.
    for (int t = 0; t <= 4; ++t)
        for (float amount : { 0.0f, bypassLimit * 0.99f })
        {
            const auto type = static_cast<SaturationType>(t);
            EXPECT_EQ(saturate(input, amount, type), input) << "type " << t << " amount " << amount;
            // At an amount of 0.05 the level is 20 * 0.0025 = 0.05, far above 0.001, so every type
            // must change the signal.
            EXPECT_NE(saturate(input, 0.05f, type), input) << "type " << t << " acts above the limit";
        }
}

// A host can send any amount; the curves are built for 0..1. A negative amount would take a
// fractional power of a negative number (NaN) and a large one overflow every gain.
TEST(Saturator, AmountsOutsideTheirRangeActAsTheNearestEnd)
{
    const Signal input = noise(length, 0.9f);
    for (int t = 0; t <= 4; ++t)
    {
        const auto type = static_cast<SaturationType>(t);
        // Each pair holds an out-of-range amount and the end it must behave like; NaN must act as
        // 0.
        for (const auto& [amount, same] : { std::pair { -1.0f, 0.0f }, { -0.3f, 0.0f }, { 1.5f, 1.0f }, { 1e30f, 1.0f },
                                            { std::numeric_limits<float>::quiet_NaN(), 0.0f } })
        {
            const Signal out = saturate(input, amount, type);
            EXPECT_TRUE(allFinite(out)) << "type " << t << " amount " << amount;
            EXPECT_EQ(out, saturate(input, same, type)) << "type " << t << " amount " << amount;
        }
    }
}

TEST(Saturator, CrushQuantisesToItsSteps)
{
    struct Case
    {
        float amount;
        float steps; // 2^(10 - 8 sqrt(a)) - 1
    };
    // For the steps formula, a = 0.25 gives sqrt 0.5, 2^(10 - 4) - 1 = 63; a = 0.5625 gives 2^4 -
    // 1 = 15; a = 1 gives 2^2 - 1 = 3.
    for (const auto& c : { Case { 1.0f, 3.0f }, Case { 0.25f, 63.0f }, Case { 0.5625f, 15.0f } })
    {
        const Signal input = noise(length, 1.0f, 7);
        const Signal out = saturate(input, c.amount, SaturationType::Crush);
        for (size_t i = 0; i < out.size(); ++i)
        {
            const float scaled = out[i] * c.steps;
            ASSERT_NEAR(scaled, std::round(scaled), 1.0e-4f) << "amount " << c.amount << " sample " << i;
            // Staying within half a step of the input shows rounding to the nearest step, not
            // truncation.
            ASSERT_LE(std::abs(out[i] - input[i]), 0.5f / c.steps + 1.0e-6f) << "nearest step, amount " << c.amount;
        }
    }
    // Halves round away from zero.
    Signal halves { 0.5f / 3.0f, -0.5f / 3.0f };
    // 0.5 / 3 times 3 steps lands exactly on half a step: the tie case.
    halves = saturate(halves, 1.0f, SaturationType::Crush);
    EXPECT_FLOAT_EQ(halves[0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(halves[1], -1.0f / 3.0f);
}

TEST(Saturator, Dist1NeverExceedsMakeupOverRootG)
{
    for (float a : { 0.05f, 0.3f, 0.7f, 1.0f })
    {
        const float level = 20.0f * a * a;
        const float g = 4.0f * level * level + 1.0f;
        const float drive = 1.7f * a + 0.05f;
        const float makeup = std::pow(a, 0.2f) * 0.85f + 1.0f / drive;
        const Signal out = saturate(noise(length, 1000.0f, 3), a, SaturationType::Dist1);
        // At a = 1: level 20, g 1601, drive 1.75, makeup 0.85 + 0.571 = 1.421, so the peak must
        // stay under 1.421 / 40.01, about 0.0355.
        EXPECT_LE(peak(out), makeup / std::sqrt(g) * (1.0f + 1.0e-6f)) << a;
        EXPECT_GT(peak(out), 0.9f * makeup / std::sqrt(g)) << "loud input nearly reaches the bound at " << a;
    }
}

TEST(Saturator, Dist2PassesSmallSignalsWithItsGainsOnly)
{
    for (float a : { 0.05f, 0.2f, 0.6f, 1.0f })
    {
        const float level = 20.0f * a * a;
        const float g = 4.0f * level * level + 1.0f;
        // The gain is (0.6a + 1) * sqrt(g); at a = 1 that is 1.6 * 40.01, about 64.
        const float expectedGain = (0.6f * a + 1.0f) * g / std::sqrt(g);
        // Keep the driven signal below the clip thresholds (at least 0.4).
        const float amplitude = 0.3f / ((0.6f * a + 1.0f) * g);
        // At a = 1 the amplitude is 0.3 / (1.6 * 1601), about 1.2e-4.
        const Signal input = sine(512, 440.0, rate, amplitude);
        const Signal out = saturate(input, a, SaturationType::Dist2);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], input[i] * expectedGain, 1.0e-5f * amplitude * expectedGain + 1.0e-9f) << a << " " << i;
    }
}

TEST(Saturator, ATypeChangeReseedsTheBiasesOnceOnly)
{
    const float a = 0.8f;
    Saturator saturator;
    saturator.prepare(rate);
    saturator.reset(0.0f);
    Signal loud = constant(256, 3.0f);
    const float tube = typeValue(SaturationType::Tube);

    saturator.process(loud.data(), 256, a, tube);
    // The seed for a = 0.8 is 0.32.
    const float seeded = 0.4f * a;
    // Loud input drives the adaptive bias up from its seed.
    const float risen = saturator.getTubeBias();
    EXPECT_GT(risen, seeded);

    // The first block overwrote loud in place, so it is refilled with 3.0 before the second.
    loud.assign(256, 3.0f);
    saturator.process(loud.data(), 256, a, tube);
    EXPECT_GT(saturator.getTubeBias(), risen) << "the same type keeps adapting, no re-seed";

    // Switching to quad tube re-seeds every bias before the block.
    saturator.process(nullptr, 0, a, typeValue(SaturationType::QuadTube));
    // A zero-length block with a new type still re-seeds, so the biases can be read without
    // processing any samples.
    EXPECT_FLOAT_EQ(saturator.getTubeBias(), seeded);
    EXPECT_FLOAT_EQ(saturator.tube(0).getBias(), seeded);
    EXPECT_FLOAT_EQ(saturator.tube(1).getBias(), seeded);
}

TEST(Saturator, TubeBiasRisesWhileLoudAndFallsBackWhileQuiet)
{
    const float a = 0.6f;
    Saturator saturator;
    saturator.prepare(rate);
    saturator.reset(0.0f);
    // 4800 samples is 0.1 s at 48 kHz, long enough for the bias to move well away from its seed.
    Signal s = constant(4800, 2.0f);
    runMono(s, [&](float* x, int n) { saturator.process(x, n, a, typeValue(SaturationType::Tube)); });
    const float loudBias = saturator.getTubeBias();
    EXPECT_GT(loudBias, 0.4f * a);
    EXPECT_LT(loudBias, 1.0f);
    // The output settles as the bias takes gain away: the last loud sample is quieter than the first.
    EXPECT_LT(s.back(), s.front());

    s = constant(4800, 0.01f);
    runMono(s, [&](float* x, int n) { saturator.process(x, n, a, typeValue(SaturationType::Tube)); });
    EXPECT_LT(saturator.getTubeBias(), loudBias);
}

TEST(Saturator, EveryTypeStaysFiniteOnExtremeInput)
{
    for (int t = 0; t <= 4; ++t)
        for (float a : { 0.05f, 0.5f, 1.0f })
        {
            Signal s = noise(length, 1000.0f, 11);
            // A single spike of 1e6 on top of noise of amplitude 1000 tests each curve far beyond
            // its range.
            s[100] = 1.0e6f;
            s = saturate(s, a, static_cast<SaturationType>(t));
            EXPECT_TRUE(allFinite(s)) << t << " " << a;
        }
}

TEST(Saturator, TypeValuesMapToTheMenuIndex)
{
    struct Case
    {
        float value;
        SaturationType type;
    };
    // Values between menu steps and values above the last step must still select a valid type:
    // 0.0149 gives Dist2, and both 0.9 and 1.0 give QuadTube.
    for (const auto& c : { Case { 0.0f, SaturationType::Dist1 }, Case { 0.01f, SaturationType::Dist2 },
                           Case { 0.0149f, SaturationType::Dist2 }, Case { 0.02f, SaturationType::Tube },
                           Case { 0.03f, SaturationType::Crush }, Case { 0.04f, SaturationType::QuadTube },
                           Case { 0.9f, SaturationType::QuadTube }, Case { 1.0f, SaturationType::QuadTube } })
        EXPECT_EQ(dsp::saturationTypeFromValue(c.value), c.type) << c.value;
}
