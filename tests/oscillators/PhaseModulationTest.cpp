/*
 * Tests addPhaseMod, which rewrites an array of phases in place according to a PhaseModulation
 * kind and an amount. The amount is given either as one scalar or as a per-sample array, and the
 * tests pass the scalar as 0 whenever the array is used. Table cases pin one value per kind, a
 * second test covers per-sample amounts and clamping, a third the editor labels, and the last
 * holds the lane-based power kinds to a std::pow reference on each supported SIMD instruction set.
 */
#include "oscillators/PhaseModulation.h"

#include "dsp/simd/InstructionSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Worked values: the asymmetric kinds compute p^(6^a), p^(6^-a) and p^(6^(2a-1)), so minus at a =
// 1 and p = 0.5 gives 0.5^6. BendPlus at p = 0.75 gives 0.5 × 0.5^3 + 0.5 = 0.5625. An unknown
// kind value (42) leaves the phase unchanged.
TEST(PhaseModulation, EachKindReshapesPhasesAsDefined)
{
    using K = PhaseModulation;
    const struct
    {
        K kind;
        float amount;
        float phase;
        float expected;
    } cases[] = {
        { K::Off, 1.0f, 0.3f, 0.3f },
        { K::TriangleFold, 0.0f, 0.3f, 0.3f },
        { K::TriangleFold, 1.0f, 0.3f, 0.4f }, // 2.4 -> -0.4 -> 0.4
        { K::TriangleFold, 1.0f, 0.125f, 0.9999f }, // exactly 1, held below it
        { K::SineFold, 0.0f, 0.5f, std::cos(0.5f) * 0.5f + 0.5f },
        { K::SineFold, 0.0f, 0.0f, 0.9999f },
        { K::SineFold, 1.0f / 7.0f, 0.5f, std::cos(0.5f * (1.0f + 3.14159265f)) * 0.5f + 0.5f },
        { K::AsymmetricMinus, 1.0f, 0.5f, 0.015625f }, // 0.5^6
        { K::AsymmetricMinus, 0.0f, 0.5f, 0.5f },
        { K::AsymmetricPlus, 1.0f, 0.5f, std::pow(0.5f, 1.0f / 6.0f) },
        { K::AsymmetricBipolar, 0.5f, 0.3f, 0.3f },
        { K::AsymmetricBipolar, 0.0f, 0.5f, std::pow(0.5f, 1.0f / 6.0f) },
        { K::AsymmetricBipolar, 1.0f, 0.5f, 0.015625f },
        { K::Pwm, 1.0f, 0.1f, 0.8f },
        { K::Pwm, 1.0f, 0.2f, 0.0f },
        { K::BendPlus, 1.0f, 0.25f, 0.5f * std::pow(0.5f, 1.0f / 3.0f) },
        { K::BendPlus, 1.0f, 0.75f, 0.5625f },
        { K::BendPlus, 1.0f, 0.5f, 0.5f },
        { K::BendMinus, 1.0f, 0.25f, 0.0625f },
        { K::BendMinus, 1.0f, 0.75f, 0.5f + 0.5f * std::pow(0.5f, 1.0f / 3.0f) },
        { static_cast<K>(42), 1.0f, 0.3f, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << phaseModulationMenuLabel(c.kind) << " a=" << c.amount << " p=" << c.phase);
        float phase = c.phase;
        addPhaseMod(&phase, 1, c.amount, c.kind, nullptr);
        EXPECT_NEAR(phase, c.expected, 1e-5f);

        // The same amount given per sample gives the same result here.
        float perSample = c.phase;
        // With a per-sample pointer the scalar is 0, yet the result matches the scalar case, so
        // the per-sample value replaces the scalar rather than adding to it.
        addPhaseMod(&perSample, 1, 0.0f, c.kind, &c.amount);
        EXPECT_NEAR(perSample, c.expected, 1e-5f);
    }
}

// Per-sample amounts may be negative. Pwm results that would fall below zero are set to 0, so p =
// 0.1 with an amount of -1 gives 0.
TEST(PhaseModulation, PerSampleAmountsOverrideAndNegativeResultsSettleAtZero)
{
    std::vector<float> phases { 0.1f, 0.1f, 0.3f, 0.3f };
    const std::vector<float> amounts { 1.0f, -1.0f, 1.0f, -1.0f };

    auto pwm = phases;
    addPhaseMod(pwm.data(), 4, 0.0f, PhaseModulation::Pwm, amounts.data());
    EXPECT_NEAR(pwm[0], 0.8f, 1e-6f);
    EXPECT_EQ(pwm[1], 0.0f) << "0.1 x -6 is raised to 0";
    EXPECT_EQ(pwm[2], 0.0f);
    EXPECT_EQ(pwm[3], 0.0f);

    // The folds stay inside 0..0.9999 on their own, even for absurd amounts.
    const std::vector<float> wild { -3.0f, 1e30f, std::numeric_limits<float>::infinity(), 0.5f };
    for (PhaseModulation fold : { PhaseModulation::TriangleFold, PhaseModulation::SineFold })
    {
        auto folded = phases;
        // The per-sample amounts here include -3, 1e30 and infinity, and every folded phase must
        // still land in [0, 0.9999].
        addPhaseMod(folded.data(), 4, 0.0f, fold, wild.data());
        for (float p : folded)
        {
            EXPECT_GE(p, 0.0f);
            EXPECT_LE(p, 0.9999f);
        }
    }
}

TEST(PhaseModulation, LabelsForTheEditor)
{
    const char* buttons[] = { "off", "t-fold", "s-fold", "asym-", "asym+", "asym+/-", "pwm", "bend+", "bend-" };
    const char* menus[] = { "off", "triangle fold", "sine fold", "asymetric minus", "asymetric plus", "asymetric bipolar", "pwm", "bend plus", "bend minus" };
    // Both tables are indexed by the enum's numeric value, so their order must follow the enum and
    // each string must match exactly.
    for (int k = 0; k < kNumPhaseModulations; ++k)
    {
        EXPECT_STREQ(phaseModulationButtonLabel(static_cast<PhaseModulation>(k)), buttons[k]);
        EXPECT_STREQ(phaseModulationMenuLabel(static_cast<PhaseModulation>(k)), menus[k]);
    }
}

// The kinds that raise the phase to a power run in lanes with their own power function; this
// is the per-sample std::pow form they replaced, against which every instruction set is held.
namespace
{
// The bend kinds split the phase at 0.5 and raise each half, rescaled to 0..1, to its own
// exponent. A phase of exactly 0.5 is returned unchanged.
float powerReference(float p, PhaseModulation kind, float a)
{
    const auto bend = [p](float lower, float upper) {
        if (p < 0.5f)
            return 0.5f * std::pow(2.0f * p, lower);
        if (p > 0.5f)
            return 0.5f * std::pow(2.0f * (p - 0.5f), upper) + 0.5f;
        return p;
    };
    switch (kind)
    {
        case PhaseModulation::AsymmetricMinus: return std::pow(p, std::pow(6.0f, a));
        case PhaseModulation::AsymmetricPlus: return std::pow(p, std::pow(6.0f, -a));
        case PhaseModulation::AsymmetricBipolar: return std::pow(p, std::pow(6.0f, 2.0f * a - 1.0f));
        case PhaseModulation::BendPlus: return bend(std::pow(3.0f, -a), std::pow(3.0f, a));
        case PhaseModulation::BendMinus: return bend(std::pow(3.0f, a), std::pow(3.0f, -a));
        default: return p;
    }
}
} // namespace

TEST(PhaseModulation, PowerKindsInLanesMatchTheScalarPowersOnEveryInstructionSet)
{
    using K = PhaseModulation;
    // Edges (0, the middle, just either side of it, the last phase below 1) and a sweep; the
    // 37 phases leave a partly filled batch at the end of every lane width.
    std::vector<float> phases { 0.0f, 1e-7f, 1e-3f, 0.25f, std::nextafter(0.5f, 0.0f), 0.5f, std::nextafter(0.5f, 1.0f),
                                0.75f, 0.999f, std::nextafter(1.0f, 0.0f) };
    // Fills up to 37 phases in steps of 0.0271. The largest, 36 × 0.0271 = 0.9756, stays below 1.
    while (phases.size() < 37)
        phases.push_back(static_cast<float>(phases.size()) * 0.0271f);
    const float amounts[] = { 0.0f, 1e-4f, 0.3f, 0.5f, 0.77f, 1.0f };

    const auto widest = dsp::simd::supportedInstructionSet();
    for (auto set : { dsp::simd::InstructionSet::Sse2, dsp::simd::InstructionSet::Avx2, dsp::simd::InstructionSet::Avx512 })
    {
        // The comparison relies on the enum ordering the sets from narrower to wider. Sets the CPU
        // lacks are skipped, and the limit caps which set addPhaseMod uses for this scope.
        if (set > widest)
            continue;
        const dsp::simd::ScopedInstructionSetLimit limit(set);
        for (K kind : { K::AsymmetricMinus, K::AsymmetricPlus, K::AsymmetricBipolar, K::BendPlus, K::BendMinus })
        {
            for (float a : amounts)
            {
                SCOPED_TRACE(testing::Message() << dsp::simd::nameOf(set) << " " << phaseModulationMenuLabel(kind) << " a=" << a);
                auto fixed = phases;
                addPhaseMod(fixed.data(), static_cast<int>(fixed.size()), a, kind, nullptr);
                // The amount per sample, moving from sample to sample around a.
                auto moving = phases;
                std::vector<float> perSample(phases.size());
                for (size_t i = 0; i < phases.size(); ++i)
                    perSample[i] = std::clamp(a + 0.01f * static_cast<float>(i % 5) - 0.02f, 0.0f, 1.0f);
                addPhaseMod(moving.data(), static_cast<int>(moving.size()), 0.0f, kind, perSample.data());
                for (size_t i = 0; i < phases.size(); ++i)
                {
                    EXPECT_NEAR(fixed[i], powerReference(phases[i], kind, a), 1e-6f) << "p=" << phases[i];
                    EXPECT_NEAR(moving[i], powerReference(phases[i], kind, perSample[i]), 1e-6f) << "p=" << phases[i];
                    const bool bends = kind == K::BendPlus || kind == K::BendMinus;
                    // A phase of 0 must stay exactly 0, and a bend's 0.5 exactly 0.5, without any
                    // rounding from the power function.
                    if (phases[i] == 0.0f || (bends && phases[i] == 0.5f))
                        EXPECT_EQ(fixed[i], phases[i]) << "0, and a bend's middle, stay put";
                }
            }
        }
    }
}
