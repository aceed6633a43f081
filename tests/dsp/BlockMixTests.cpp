/*
 * Checks the SIMD mixing helpers against scalar loops on each instruction set the machine
 * supports, limiting dispatch to one set at a time. weightedSum is run with zero to three sources,
 * with and without an added ramp, and with and without clipping to ±1. addScaled followed by add
 * is checked the same way. The block is 203 samples long and is written into a buffer one longer,
 * whose last element must keep its 42 marker.
 */
#include "dsp/BlockMix.h"
#include "dsp/simd/InstructionSet.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr int length = 203; // ends mid-batch on every instruction set

// Gives a sine with the given step per sample and amplitude, so each source and the ramp differ.
std::array<float, length> wave(float frequency, float level)
{
    std::array<float, length> x {};
    for (int i = 0; i < length; ++i)
        x[static_cast<size_t>(i)] = level * std::sin(frequency * static_cast<float>(i));
    return x;
}
} // namespace

// Each instruction set must give what plain loops give: exactly on the baseline, which fuses
// no multiply-adds, within a rounding on the wider sets; sums that exceed full scale clip only
// when asked, and the tail of a block is neither lost nor overrun.
TEST(BlockMix, SumsAgreeWithPlainLoopsOnEveryInstructionSet)
{
    const auto a = wave(0.01f, 0.9f), b = wave(0.37f, 0.8f), c = wave(0.05f, 0.7f), ramp = wave(0.002f, 0.3f);
    const std::array<const float*, 3> sources { a.data(), b.data(), c.data() };
    const std::array<float, 3> gains { 0.9f, -0.6f, 0.5f };

    for (auto set : { dsp::simd::InstructionSet::Sse2, dsp::simd::InstructionSet::Avx2, dsp::simd::InstructionSet::Avx512 })
    {
        // Sets the processor lacks are skipped, so the test passes on any machine but covers only
        // the sets it runs.
        if (set > dsp::simd::supportedInstructionSet())
            continue;
        const dsp::simd::ScopedInstructionSetLimit limit(set);
        const float tolerance = set == dsp::simd::InstructionSet::Sse2 ? 0.0f : 1.0e-6f;

        for (int count = 0; count <= 3; ++count)
            for (bool withRamp : { false, true })
                for (bool clip : { false, true })
                {
                    std::vector<float> out(length + 1, 42.0f);
                    dsp::weightedSum(out.data(), length, sources.data(), gains.data(), count, withRamp ? ramp.data() : nullptr, clip);
                    for (int i = 0; i < length; ++i)
                    {
                        const auto at = static_cast<size_t>(i);
                        // The reference sums sources 0 to count − 1 in order, then adds the ramp,
                        // then clips, starting from the first product rather than from 0; with
                        // count 0 it is 0.
                        float expected = count > 0 ? a[at] * gains[0] : 0.0f;
                        for (int k = 1; k < count; ++k)
                            expected += sources[static_cast<size_t>(k)][at] * gains[static_cast<size_t>(k)];
                        if (withRamp)
                            expected += ramp[at];
                        if (clip)
                            expected = std::min(std::max(expected, -1.0f), 1.0f);
                        ASSERT_NEAR(out[at], expected, tolerance) << dsp::simd::nameOf(set) << " sources " << count << " sample " << i;
                    }
                    EXPECT_EQ(out[length], 42.0f) << "wrote past the block";
                }

        std::vector<float> dest(a.begin(), a.end()), expected(a.begin(), a.end());
        dsp::addScaled(dest.data(), b.data(), 0.7f, length);
        dsp::add(dest.data(), c.data(), length);
        for (size_t i = 0; i < length; ++i)
            ASSERT_NEAR(dest[i], (expected[i] + b[i] * 0.7f) + c[i], tolerance) << dsp::simd::nameOf(set) << " sample " << i;
    }
}
