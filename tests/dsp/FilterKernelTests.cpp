#include "dsp/AcidDoseDiodeLadder.h"
#include "dsp/BasicTwoPole.h"
#include "dsp/RationalTangent.h"
#include "dsp/SaturationGain.h"
#include "dsp/Synapse2Pole.h"
#include "dsp/TransistorLadder.h"
#include "dsp/VAStateVariableFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace
{
// A cutoff in the middle of the voice's range: about 5.5 kHz at the 192 kHz voice rate.
constexpr float midCutoff = 0.0574f;

// Feeds a constant for long enough to settle and returns the last output.
template <typename Kernel>
float settleOnConstant(Kernel& kernel, typename Kernel::Coefficients coefficients, float input, int samples = 20000)
{
    float y = 0.0f;
    for (int i = 0; i < samples; ++i)
        y = kernel.tick(input, coefficients);
    return y;
}
} // namespace

TEST(RationalTangent, MatchesTangentWhereTheEngineUsesIt)
{
    EXPECT_EQ(dsp::rationalTangent(0.0), 0.0);
    EXPECT_NEAR(dsp::rationalTangent(0.1), std::tan(0.1), 1.0e-9);
    // Across the voice's cutoff range the single-precision form stays close to tan.
    for (float theta = 0.0f; theta < 0.45f; theta += 0.01f)
        EXPECT_NEAR(dsp::rationalTangent(theta), std::tan(theta), 2.0e-4f * std::tan(theta) + 1.0e-7f) << theta;
    EXPECT_NEAR(dsp::rationalTangent(dsp::kRationalTangentLimit), 87.4, 0.05);
}

TEST(RationalTangent, FractionOfNyquistIsHeldAtTheLimit)
{
    const double atLimit = dsp::rationalTangent(dsp::kRationalTangentLimit);
    EXPECT_NEAR(dsp::rationalTangentOfFraction(0.5), dsp::rationalTangent(0.25 * 3.14159265358979323846), 1.0e-15);
    EXPECT_EQ(dsp::rationalTangentOfFraction(0.9991), atLimit);
    EXPECT_EQ(dsp::rationalTangentOfFraction(40.0), atLimit);
    EXPECT_GT(dsp::rationalTangentOfFraction(0.999), 0.0);
}

TEST(SaturationGain, IsOneAtRestAndFollowsTanhRatio)
{
    EXPECT_EQ(dsp::saturationGain(0.0f), 1.0f);
    for (float v : { 0.1f, 0.5f, 1.0f, 2.0f, -1.5f })
        EXPECT_NEAR(dsp::saturationGain(v), std::tanh(v) / v, 1.0e-3f) << v;
    EXPECT_NEAR(dsp::saturationGain(1.0e4f), 1.0f / 15.0f, 1.0e-4f);
    EXPECT_NEAR(dsp::saturationGain(-1.0e4f), 1.0f / 15.0f, 1.0e-4f);
}

// Small inputs keep the saturating models in their linear range, where the make-up gains show.
TEST(TransistorLadder, DcGainIsOneAtAnyResonanceThanksToTheOutputScale)
{
    for (float resonance : { 0.0f, 0.5f, 0.98f, 1.0f })
    {
        TransistorLadder<float> ladder;
        const auto c = TransistorLadder<float>::coefficients(midCutoff, resonance);
        // Without the 1 + k scale (4.6 at r = 1) the feedback would leave 1 / (1 + k).
        EXPECT_NEAR(settleOnConstant(ladder, c, 1.0e-4f) / 1.0e-4f, 1.0f, 1.0e-3f) << resonance;
    }
}

TEST(TransistorLadder, FeedbackAndCutoffLimit)
{
    EXPECT_FLOAT_EQ(TransistorLadder<float>::coefficients(0.1f, 1.0f).k, 3.6f);
    EXPECT_FLOAT_EQ(TransistorLadder<float>::coefficients(0.1f, 20.0f).k, 36.0f);
    EXPECT_EQ(TransistorLadder<float>::coefficients(1.0f, 0.0f).g, dsp::rationalTangent(1.5692255f));
    EXPECT_EQ(TransistorLadder<float>::coefficients(0.9995f, 0.0f).g, TransistorLadder<float>::coefficients(1.0f, 0.0f).g);
}

TEST(AcidDoseDiodeLadder, OutputScaleFollowsFeedbackUpToFive)
{
    struct Case
    {
        float resonance, scale;
    };
    for (const auto& c : { Case { 0.0f, 1.0f }, Case { 0.5f, 2.678f }, Case { 1.0f, 4.356f },
                           Case { 1.19f, 4.99364f }, Case { 3.0f, 5.0f }, Case { -0.5f, 1.0f } })
        EXPECT_NEAR(AcidDoseDiodeLadder<float>::outputScale(AcidDoseDiodeLadder<float>::coefficients(0.1f, c.resonance).k), c.scale, 1.0e-5f)
            << c.resonance;
}

// The feedback acts on the stages' predicted output taken before the last stage's sag w = 0.84,
// through the shaped h' = h - 0.14 h^3, so 1 + k does not make up the level exactly. For small
// signals the stages pass DC and the loop settles at a gain of
// (1 + k)(1 - a A) / (1 + a (1 - A)), with A the stages' instantaneous gain and a = h' k / 0.84.
TEST(AcidDoseDiodeLadder, DcGainWithFeedbackAndMakeUp)
{
    for (float resonance : { 0.0f, 0.5f, 1.0f })
    {
        const auto c = AcidDoseDiodeLadder<float>::coefficients(midCutoff, resonance);
        const double stage = c.g * 0.84 / (c.g * 0.84 + 1.0);
        const double A = std::pow(stage, 4.0), h = 1.0 / (1.0 + c.k * A);
        const double a = (h - 0.14 * h * h * h) * c.k / 0.84;
        const double expected = (1.0 + c.k) * (1.0 - a * A) / (1.0 + a * (1.0 - A));

        AcidDoseDiodeLadder<float> diode;
        EXPECT_NEAR(settleOnConstant(diode, c, 1.0e-4f) / 1.0e-4f, expected, 1.0e-3) << resonance;
    }
}

TEST(AcidDoseDiodeLadder, CutoffIsHeldBelowNyquist)
{
    const float held = static_cast<float>(dsp::rationalTangent(1.5550883785072287));
    EXPECT_EQ(AcidDoseDiodeLadder<float>::coefficients(0.995f, 0.0f).g, held);
    EXPECT_EQ(AcidDoseDiodeLadder<float>::coefficients(1.0f, 0.0f).g, held);
    EXPECT_LT(AcidDoseDiodeLadder<float>::coefficients(0.98f, 0.0f).g, held);
}

TEST(VAStateVariableFilter, DampingRunsFromOneToZero)
{
    EXPECT_EQ(VAStateVariableFilter<float>::coefficients(0.2f, 0.0f).damping, 1.0f);
    EXPECT_EQ(VAStateVariableFilter<float>::coefficients(0.2f, 1.0f).damping, 0.0f);
    EXPECT_FLOAT_EQ(VAStateVariableFilter<float>::coefficients(0.2f, 0.75f).damping, 0.25f); // Q = 2
    // 20000 * c Hz at 44100 Hz.
    EXPECT_NEAR(VAStateVariableFilter<float>::coefficients(0.5f, 0.0f).g, std::tan(3.14159265 * 10000.0 / 44100.0), 1.0e-6);
}

TEST(VAStateVariableFilter, OutputsSplitAConstant)
{
    VAStateVariableFilter<float> svf;
    const auto c = VAStateVariableFilter<float>::coefficients(midCutoff, 0.0f);
    VAStateVariableFilter<float>::Outputs out;
    for (int i = 0; i < 20000; ++i)
        out = svf.tick(0.5f, c);
    EXPECT_NEAR(out.lowPass, 0.5f, 1.0e-5f);
    EXPECT_NEAR(out.bandPass, 0.0f, 1.0e-5f);
    EXPECT_NEAR(out.highPass, 0.0f, 1.0e-5f);
}

TEST(BasicTwoPole, DcGainDropsWithResonance)
{
    struct Case
    {
        float resonance, dcGain;
    };
    for (const auto& c : { Case { 0.0f, 1.0f }, Case { 0.5f, 0.8f }, Case { 1.0f, 0.6f } })
    {
        BasicTwoPole<float> basic;
        EXPECT_NEAR(settleOnConstant(basic, BasicTwoPole<float>::coefficients(midCutoff, c.resonance), 0.25f) / 0.25f, c.dcGain, 1.0e-5f)
            << c.resonance;
    }
}

// Long runs of hostile input straight into each kernel: random settings held for random
// stretches, full-scale noise, squares and DC. Nothing may turn into inf or NaN.
class KernelStability : public ::testing::Test
{
protected:
    template <typename Kernel, typename Output>
    void expectFinite(float maxCutoff, Output output)
    {
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        Kernel kernel;
        for (int stretch = 0; stretch < 400; ++stretch)
        {
            const float cutoff = maxCutoff * unit(random);
            const float resonance = stretch % 4 == 0 ? 1.0f : unit(random);
            const auto c = Kernel::coefficients(cutoff, resonance);
            const int shape = stretch % 3;
            const float level = 10.0f * unit(random);
            for (int i = 0; i < 2048; ++i)
            {
                const float x = shape == 0 ? 20.0f * unit(random) - 10.0f : shape == 1 ? ((i / 37) % 2 ? level : -level) : level;
                const float y = output(kernel.tick(x, c));
                ASSERT_TRUE(std::isfinite(y)) << "cutoff " << cutoff << " resonance " << resonance << " sample " << i;
            }
        }
    }
};

TEST_F(KernelStability, EveryModelStaysFinite)
{
    const auto same = [](float y) { return y; };
    expectFinite<TransistorLadder<float>>(1.0f, same);
    expectFinite<Synapse2Pole<float>>(1.0f, same);
    expectFinite<AcidDoseDiodeLadder<float>>(1.0f, same);
    expectFinite<VAStateVariableFilter<float>>(1.0f, [](VAStateVariableFilter<float>::Outputs o) { return o.lowPass + o.bandPass + o.highPass; });
    // Its plain one-pole recursion diverges once g = P(c pi / 2) passes 2, near c = 0.7.
    expectFinite<BasicTwoPole<float>>(0.7f, same);
}

namespace
{
// The ladders as their equations read, stage after stage in double precision: what the
// kernels' shortened chains must still compute.
struct DirectTransistorLadder
{
    double z = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;

    static double T(double v) { return ((v * v + 105) * v * v + 945) / ((15 * v * v + 420) * v * v + 945); }

    double tick(double x, double g, double k)
    {
        const double ih = 0.5 * (z + x);
        z = x;
        const double t0 = T(ih - k * s4), t1 = T(s1), t2 = T(s2), t3 = T(s3), t4 = T(s4);
        const double g0 = 1 / (1 + g * t1), g1 = 1 / (1 + g * t2), g2 = 1 / (1 + g * t3), g3 = 1 / (1 + g * t4);
        const double f3 = g * t3 * g3, f2 = g * t2 * g2 * f3, f1 = g * t1 * g1 * f2, f0 = g * t0 * g0 * f1;
        const double y3 = (f0 * x + f1 * g0 * s1 + f2 * g1 * s2 + f3 * g2 * s3 + g3 * s4) / (1 + k * f0);
        const double u = t0 * (x - k * y3);
        const double y0 = t1 * g0 * (s1 + g * u), y1 = t2 * g1 * (s2 + g * y0), y2 = t3 * g2 * (s3 + g * y1);
        s1 += 2 * g * (u - y0);
        s2 += 2 * g * (y0 - y1);
        s3 += 2 * g * (y1 - y2);
        s4 += 2 * g * (y2 - t4 * y3);
        return y3 * (1 + k);
    }
};

struct DirectDiodeLadder
{
    std::array<double, 4> s {};

    double tick(double x, double g, double k)
    {
        std::array<double, 4> w {}, G {};
        for (size_t j = 0; j < 4; ++j)
        {
            const double e = (s[j] + 2) * (s[j] + 2);
            w[j] = 1 - 0.2 * e / (e + 1);
            G[j] = 1 / (g * w[j] + 1);
        }
        const double y = std::pow(g, 4) * G[0] * w[0] * G[1] * w[1] * G[2] * w[2] * G[3] * x
                       + std::pow(g, 3) * G[0] * w[0] * G[1] * w[1] * G[2] * w[2] * G[3] * s[0]
                       + g * g * G[1] * w[1] * G[2] * w[2] * G[3] * s[1] + g * G[2] * w[2] * G[3] * s[2] + G[3] * s[3];
        const double h = 1 / (1 + k * (g * w[0] * G[0]) * (g * w[1] * G[1]) * (g * w[2] * G[2]) * (g * w[3] * G[3]));
        const double fb = std::clamp((y - 0.4 * y * y * y) * k, -1.0, 1.0);
        const double u = x - (h - 0.14 * h * h * h) * fb;
        const double y0 = (g * u + s[0]) * w[0] * G[0], y1 = (g * y0 + s[1]) * w[1] * G[1];
        const double y2 = (g * y1 + s[2]) * w[2] * G[2], y3 = (g * y2 + s[3]) * w[3] * G[3];
        s[0] += 2 * g * (u - y0);
        s[1] += 2 * g * (y0 - y1);
        s[2] += 2 * g * (y1 - y2);
        s[3] += 2 * g * (y2 - y3);
        return y3 * std::min(1 + k, 5.0);
    }
};

// Feeds kernel and reference the same stretches of noise, squares and loud DC at random
// settings and returns the largest difference relative to the signal.
template <typename Kernel, typename Direct>
double largestDeparture(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Kernel kernel;
    Direct direct;
    double largest = 0.0;
    for (int stretch = 0; stretch < 60; ++stretch)
    {
        const auto c = Kernel::coefficients(0.3f * unit(random), stretch % 3 == 0 ? 1.0f : unit(random));
        const float level = 8.0f * unit(random);
        for (int i = 0; i < 1000; ++i)
        {
            const float x = stretch % 2 == 0 ? level * (2.0f * unit(random) - 1.0f) : ((i / 50) % 2 ? level : -level);
            const double expected = direct.tick(x, c.g, c.k);
            largest = std::max(largest, std::abs(kernel.tick(x, c) - expected) / std::max(1.0, std::abs(expected)));
        }
    }
    return largest;
}
} // namespace

TEST(LadderKernels, ComputeWhatTheirEquationsReadStageByStage)
{
    for (unsigned seed : { 1u, 2u, 3u })
    {
        EXPECT_LT((largestDeparture<TransistorLadder<float>, DirectTransistorLadder>(seed)), 1.0e-4) << seed;
        EXPECT_LT((largestDeparture<AcidDoseDiodeLadder<float>, DirectDiodeLadder>(seed)), 1.0e-4) << seed;
    }
}
