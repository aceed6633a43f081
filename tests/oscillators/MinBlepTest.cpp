/*
 * Checks the MinBlep correction pool. Events are added with a sample offset, amplitude, sub-sample
 * fraction and step or slope kind, then applied over later blocks as 256 taps read from
 * oversampled tables. applyInBlocks runs zeroed blocks through the pool, so its output holds only
 * the corrections, and expectedTap recomputes a tap independently. The tests cover timing,
 * interpolation, slope limiting, slot reuse in a full pool, fraction clamping and emptying on a
 * rate change.
 */
#include "oscillators/MinBlep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Runs the pool over blocks of the given lengths and returns the corrections it added.
std::vector<float> applyInBlocks(MinBlep& pool, const std::vector<int>& blockLengths)
{
    std::vector<float> out;
    for (int n : blockLengths)
    {
        std::vector<float> block(static_cast<size_t>(n), 0.0f);
        pool.applyToBlock(block.data(), n);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// What tap m of a correction at `fraction` must add: the oversampled source read between
// its points (fraction + m) x 256 samples after the event.
float expectedTap(const std::array<float, kMinBlepOverSampledLength>& source, float fraction, int m)
{
    // Example: fraction 0.3 gives p = 76.8, row 76 and weight 0.8, so tap m mixes source[76 +
    // 256m] and source[77 + 256m] as 0.2 and 0.8.
    const float p = fraction * 256.0f;
    const int row = static_cast<int>(p);
    const float weight = p - static_cast<float>(row);
    const size_t index = static_cast<size_t>(row + 256 * m);
    if (index + 1 >= source.size())
        return 0.0f; // the last tap of row 255 would read past the table: it is not added
    return (1.0f - weight) * source[index] + weight * source[index + 1];
}
} // namespace

TEST(MinBlepPool, JumpAtFractionZeroKeepsTheOldValueThenSettlesOnTheNew)
{
    MinBlep pool;
    constexpr float jump = 1.5f;
    std::vector<float> signal(512, 0.0f);
    std::fill(signal.begin() + 10, signal.end(), jump);

    // The signal jumps by 1.5 on sample 10; a step correction at fraction 0 on that sample must
    // cancel the jump there and let it through after its 256 taps.
    pool.addDiscontinuity(10, jump, 0.0f, true);
    pool.applyToBlock(signal.data(), 256);
    pool.applyToBlock(signal.data() + 256, 256);

    EXPECT_EQ(signal[9], 0.0f) << "a minimum-phase correction has nothing before its event";
    EXPECT_NEAR(signal[10], 0.0f, 1e-3f);
    // From sample 266 all 256 taps are done, so the signal must be exactly the jump.
    for (size_t i = 10 + 256; i < signal.size(); ++i)
        ASSERT_EQ(signal[i], jump) << "at " << i;
    // A slot whose taps are all added frees itself.
    EXPECT_EQ(pool.getNumActive(), 0);
}

TEST(MinBlepPool, EventBeyondTheBlockStartsAtItsSampleInALaterBlock)
{
    MinBlep late, reference;
    late.addDiscontinuity(300, 1.0f, 0.4f, true);
    reference.addDiscontinuity(0, 1.0f, 0.4f, true);

    // Blocks of 256, 20 and 24 end exactly on sample 300, so the delayed event starts on the first
    // sample of the fourth block and must match a pool whose event was on sample 0.
    const auto delayed = applyInBlocks(late, { 256, 20, 24, 100, 256 });
    const auto direct = applyInBlocks(reference, { 256 });

    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(delayed[i], 0.0f) << "at " << i;
    for (size_t i = 0; i < direct.size(); ++i)
        ASSERT_FLOAT_EQ(delayed[300 + i], direct[i]) << "tap " << i;
}

TEST(MinBlepPool, TapsFollowTheSourceInterpolatedBetweenRows)
{
    MinBlep::init();
    const struct
    {
        float fraction;
        bool isStep;
        float amplitude;
    } cases[] = {
        { 0.0f, true, 1.7f },
        { 0.3f, true, -2.0f },
        { 0.5f / 256.0f, true, 1.0f },
        { 255.5f / 256.0f, true, 1.0f }, // row 255 leans on row 0 one tap later
        { 0.7f, false, 0.002f },
        { 255.25f / 256.0f, false, -0.002f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fraction " << c.fraction << (c.isStep ? " step" : " slope"));
        const auto& source = c.isStep ? g_overSampledMinBlepSound : g_overSampledMinBlepSoftSound;
        MinBlep pool;
        pool.addDiscontinuity(0, c.amplitude, c.fraction, c.isStep);
        // 100 + 156 gives exactly the 256 taps of a correction, split across a block edge.
        const auto taps = applyInBlocks(pool, { 100, 156 });
        for (int m = 0; m < 256; ++m)
        {
            const float want = c.amplitude * expectedTap(source, c.fraction, m);
            // The tolerance scales with the amplitude and the expected tap, so both the tiny slope
            // values and the large steps are checked relatively.
            ASSERT_NEAR(taps[static_cast<size_t>(m)], want, 1e-6f * (std::abs(c.amplitude) + std::abs(want))) << "tap " << m;
        }
        EXPECT_EQ(pool.getNumActive(), 0);
    }
}

TEST(MinBlepPool, SlopeCorrectionsAreLimitedStepsAreNot)
{
    // Slope amplitudes are clamped to ±0.0025: 0.01 applies as 0.0025, while 0.0025 and −0.001
    // pass unchanged and a step of 5 is kept whole.
    const struct
    {
        float amplitude;
        bool isStep;
        float applied;
    } cases[] = {
        { 0.01f, false, 0.0025f },
        { -0.01f, false, -0.0025f },
        { 0.0025f, false, 0.0025f },
        { -0.001f, false, -0.001f },
        { 5.0f, true, 5.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.amplitude);
        MinBlep asked, expected;
        asked.addDiscontinuity(3, c.amplitude, 0.4f, c.isStep);
        expected.addDiscontinuity(3, c.applied, 0.4f, c.isStep);
        // Compared through the output of a pool given the clamped value, so the clamp is checked
        // wherever the pool applies it.
        EXPECT_EQ(applyInBlocks(asked, { 256, 256 }), applyInBlocks(expected, { 256, 256 }));
    }
}

TEST(MinBlepPool, FullPoolDropsNewEventsUntilASlotHasAddedMoreThan128Taps)
{
    std::vector<float> scratch(256);
    MinBlep pool;
    for (int i = 0; i < MinBlep::kNumSlots; ++i)
        pool.addDiscontinuity(0, 1.0f, 0.0f, true);

    // After 128 taps every slot has added exactly 128, not more, so the event of amplitude 9 is
    // dropped.
    pool.applyToBlock(scratch.data(), 128);
    pool.addDiscontinuity(0, 9.0f, 0.0f, true);
    for (int i = 0; i < MinBlep::kNumSlots; ++i)
        ASSERT_EQ(pool.getState(i).amplitude, 1.0f) << "slot " << i << " was taken at 128 taps";

    // One more tap takes all slots to 129, past 128, so the next event is taken in; added on
    // sample 7 it is stored with position −7.
    pool.applyToBlock(scratch.data(), 1);
    pool.addDiscontinuity(7, 9.0f, 0.0f, true);
    EXPECT_EQ(pool.getState(0).amplitude, 9.0f) << "of equally advanced slots the first is reused";
    EXPECT_EQ(pool.getState(0).position, -7);
    EXPECT_EQ(pool.getState(1).amplitude, 1.0f);

    // The most advanced slot is the one reused, wherever it is.
    MinBlep uneven;
    // Slot 100 starts on sample 0 and the rest on sample 1, so after 129 samples slot 100 has
    // added 129 taps and the others 128: only it is past 128.
    for (int i = 0; i < MinBlep::kNumSlots; ++i)
        uneven.addDiscontinuity(i == 100 ? 0 : 1, 1.0f, 0.0f, true);
    uneven.applyToBlock(scratch.data(), 129);
    uneven.addDiscontinuity(0, 9.0f, 0.0f, true);
    EXPECT_EQ(uneven.getState(100).amplitude, 9.0f);
    EXPECT_EQ(uneven.getState(0).amplitude, 1.0f);
}

TEST(MinBlepPool, FractionsOutsideTheSampleLandOnTheEdgeRows)
{
    const struct
    {
        float fraction;
        int row;
    } cases[] = { { -0.5f, 0 }, { 1.0f, 255 }, { 3.0f, 255 }, { std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (const auto& c : cases)
    {
        MinBlep pool;
        pool.addDiscontinuity(0, 1.0f, c.fraction, true);
        EXPECT_EQ(pool.getState(0).row, c.row) << c.fraction;
    }
}

TEST(MinBlepPool, RateChangeEmptiesThePool)
{
    MinBlep pool;
    pool.addDiscontinuity(0, 1.0f, 0.5f, true);
    // This slope event waits 500 samples ahead; the rate change must drop it too, and the 768 zero
    // samples cover sample 500.
    pool.addDiscontinuity(500, -1.0f, 0.5f, false);
    pool.onSampleRateOrOverSamplingChange();
    EXPECT_EQ(pool.getNumActive(), 0);
    EXPECT_EQ(applyInBlocks(pool, { 256, 256, 256 }), std::vector<float>(768, 0.0f));
}
