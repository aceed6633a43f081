/*
 * Tests dsp::fastExp2 against std::exp2 and the block forms octaveFactors and scaledIncrements
 * against the scalar octaveFactor. The scalar checks sweep the exponent from -30 to 30 for
 * relative error, then check whole numbers and far-out inputs. The block checks run once under
 * each instruction set the processor supports, capped for the loop body by
 * ScopedInstructionSetLimit. For scaledIncrements the expected value is rebuilt by hand: scale,
 * times an optional octave factor, times an optional factor, plus an optional offset, then floored
 * at zero and capped at most.
 */
#include "dsp/FastExp2.h"
#include "dsp/simd/InstructionSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

TEST(FastExp2, AgreesWithTheLibraryAcrossThePitchRange)
{
    float worst = 0.0f;
    // About 82,000 points; x accumulates in float, so the sampled points are not exact multiples
    // of the step.
    for (float x = -30.0f; x <= 30.0f; x += 0.000731f)
    {
        const float expected = std::exp2(x);
        // Relative error, so 2^-30 and 2^30 are held to the same bound.
        worst = std::max(worst, std::abs(dsp::fastExp2(x) - expected) / expected);
    }
    EXPECT_LT(worst, 3e-7f); // a couple of float ulps: a pitch error below 0.001 cent
}

TEST(FastExp2, IsExactAtWholeNumbersAndSaturatesFarOut)
{
    for (int n = -20; n <= 20; ++n)
        EXPECT_EQ(dsp::fastExp2(static_cast<float>(n)), std::ldexp(1.0f, n)) << n;
    EXPECT_TRUE(std::isfinite(dsp::fastExp2(1000.0f)));
    EXPECT_GT(dsp::fastExp2(-1000.0f), 0.0f);
    EXPECT_EQ(dsp::fastExp2(0.0f), 1.0f);
}

// The block forms run in the lanes of each instruction set; each must give what the scalar
// form gives sample by sample (exactly on the baseline, which fuses no multiply-adds), for
// every combination of buffers and for blocks that end mid-batch.
TEST(FastExp2, BlockFormsAgreeWithTheScalarFormOnEveryInstructionSet)
{
    constexpr int n = 203;
    std::array<float, n> exponent {}, factors {}, offsets {};
    for (int i = 0; i < n; ++i)
    {
        // Exponents run from -3 at i = 0 to 3.06 at i = 202.
        exponent[static_cast<size_t>(i)] = 0.03f * static_cast<float>(i - 100);
        factors[static_cast<size_t>(i)] = 0.5f + 0.01f * static_cast<float>(i % 50);
        // The negative offsets can drive an increment below zero, which tests the floor: 0.01 x
        // 2^-3 x 0.5 - 0.02 is negative, so the expected value is 0.
        offsets[static_cast<size_t>(i)] = i % 3 == 0 ? -0.02f : 0.001f;
    }
    exponent[7] = std::numeric_limits<float>::quiet_NaN();
    const float scale = 0.01f, most = 0.5f;

    for (auto set : { dsp::simd::InstructionSet::Sse2, dsp::simd::InstructionSet::Avx2, dsp::simd::InstructionSet::Avx512 })
    {
        // Skips sets above what the processor runs; relies on the enum being ordered from
        // narrowest to widest.
        if (set > dsp::simd::supportedInstructionSet())
            continue;
        const dsp::simd::ScopedInstructionSetLimit limit(set);
        // A tolerance of zero demands bit-exact agreement on SSE2; wider sets get a bound relative
        // to the expected value.
        const float tolerance = set == dsp::simd::InstructionSet::Sse2 ? 0.0f : 4.0e-7f;

        std::array<float, n> out {};
        dsp::octaveFactors(exponent.data(), out.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const float expected = dsp::octaveFactor(exponent[static_cast<size_t>(i)]);
            EXPECT_NEAR(out[static_cast<size_t>(i)], expected, tolerance * expected) << dsp::simd::nameOf(set) << " " << i;
        }

        // Bits 4, 2 and 1 of which choose whether exponent, factors and offsets are passed or
        // null, covering all eight combinations.
        for (int which = 0; which < 8; ++which)
        {
            const float* e = which & 4 ? exponent.data() : nullptr;
            const float* f = which & 2 ? factors.data() : nullptr;
            const float* o = which & 1 ? offsets.data() : nullptr;
            dsp::scaledIncrements(out.data(), n, scale, e, f, o, most);
            for (int i = 0; i < n; ++i)
            {
                const auto at = static_cast<size_t>(i);
                float v = scale;
                if (e != nullptr)
                    v *= dsp::octaveFactor(e[at]);
                if (f != nullptr)
                    v *= f[at];
                if (o != nullptr)
                    v += o[at];
                const float expected = v > 0.0f ? std::min(v, most) : 0.0f;
                EXPECT_NEAR(out[at], expected, tolerance * expected) << dsp::simd::nameOf(set) << " buffers " << which << " sample " << i;
            }
        }
    }
}
