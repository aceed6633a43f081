/*
 * Checks that the SSE2 lane helpers in dsp::simd give each lane exactly what their scalar
 * overloads give, NaN included, then checks lane counts and instruction-set caps. Batches are
 * loaded from sliding windows over eight values, each helper is applied, and single lanes are read
 * back through store. The last test shows that ScopedInstructionSetLimit lowers the active set
 * while it lives. A wider limit nested inside brings the set back up only to what the processor
 * supports, and leaving the scope restores it.
 */
#include "dsp/simd/InstructionSet.h"
#include "dsp/simd/Lanes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace
{
using Lanes = dsp::simd::Floats<dsp::simd::Sse2>;
// 4 for SSE2, as the lane-count test confirms.
constexpr int L = dsp::simd::laneCount<Lanes>;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// One lane of a batch.
float lane(const Lanes& v, int i)
{
    // Stores the whole batch to memory and indexes it, since a lane cannot be read directly.
    std::array<float, L> values;
    dsp::simd::store(values.data(), v);
    return values[static_cast<size_t>(i)];
}

// The same value (NaN counting as equal to NaN).
::testing::AssertionResult same(float a, float b)
{
    // Plain == also treats -0.0 and 0.0 as equal, so the sign of zero is not checked.
    if ((std::isnan(a) && std::isnan(b)) || a == b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b;
}
} // namespace

// A kernel written once must give each lane what the scalar form gives, NaN included, or lanes
// and scalar code would part ways on odd input.
TEST(Lanes, EveryHelperGivesEachLaneWhatItsScalarFormGives)
{
    const std::array<float, 8> values { -3.5f, -0.0f, 0.25f, 1.0f, 7.0f, notANumber, 0.999f, -1.0e-30f };
    // Five windows over four lanes, each shifting the values one lane along.
    for (size_t first = 0; first + L <= values.size(); ++first)
    {
        const Lanes v = dsp::simd::load<Lanes>(values.data() + first);
        const Lanes low(-1.0f), high(0.5f);
        for (int i = 0; i < L; ++i)
        {
            const float x = values[first + static_cast<size_t>(i)];
            EXPECT_TRUE(same(lane(dsp::simd::clamp(v, low, high), i), dsp::simd::clamp(x, -1.0f, 0.5f))) << x;
            EXPECT_TRUE(same(lane(dsp::simd::min(v, high), i), dsp::simd::min(x, 0.5f))) << x;
            EXPECT_TRUE(same(lane(dsp::simd::max(v, low), i), dsp::simd::max(x, -1.0f))) << x;
            // A comparison with NaN is false, so NaN lanes keep v in both forms.
            EXPECT_TRUE(same(lane(dsp::simd::select(v > high, low, v), i), dsp::simd::select(x > 0.5f, -1.0f, x))) << x;
            EXPECT_TRUE(same(lane(dsp::simd::abs(v), i), dsp::simd::abs(x))) << x;
            EXPECT_TRUE(same(lane(dsp::simd::sqrt(dsp::simd::abs(v)), i), dsp::simd::sqrt(dsp::simd::abs(x)))) << x;
            // Stays below pi/2, about 1.5708, where tan grows without bound; the tolerance scales
            // with 1 + |tan x|.
            if (!std::isnan(x) && std::abs(x) < 1.5f)
            {
                EXPECT_NEAR(lane(dsp::simd::tan(v), i), dsp::simd::tan(x), 2.0e-7f * (1.0f + std::abs(std::tan(x)))) << x;
            }
        }
    }
    // Clamping is where NaN must not slip through: it settles at the lower bound.
    EXPECT_EQ(dsp::simd::clamp(notANumber, 0.0f, 1.0f), 0.0f);
}

TEST(Lanes, LaneCountsAndAnyOfAMask)
{
    EXPECT_EQ(dsp::simd::laneCount<float>, 1);
    EXPECT_EQ(L, 4);
    EXPECT_EQ(dsp::simd::laneCount<dsp::simd::Doubles<dsp::simd::Sse2>>, 2);
    const std::array<float, L> oneHigh { 0.0f, 0.0f, 2.0f, 0.0f };
    // True because lane 2 alone holds 2 > 1; with 3 as the threshold no lane passes.
    EXPECT_TRUE(dsp::simd::any(dsp::simd::load<Lanes>(oneHigh.data()) > Lanes(1.0f)));
    EXPECT_FALSE(dsp::simd::any(dsp::simd::load<Lanes>(oneHigh.data()) > Lanes(3.0f)));
}

TEST(InstructionSet, CapsNeverExceedWhatTheProcessorRuns)
{
    using dsp::simd::InstructionSet;
    const auto supported = dsp::simd::supportedInstructionSet();
    // With no limit in scope, the active set equals what the processor supports.
    EXPECT_EQ(dsp::simd::activeInstructionSet(), supported);
    {
        const dsp::simd::ScopedInstructionSetLimit limit(InstructionSet::Sse2);
        EXPECT_EQ(dsp::simd::activeInstructionSet(), InstructionSet::Sse2);
        const dsp::simd::ScopedInstructionSetLimit wider(InstructionSet::Avx512);
        EXPECT_EQ(dsp::simd::activeInstructionSet(), supported);
    }
    EXPECT_EQ(dsp::simd::activeInstructionSet(), supported);
    // 128-, 256- and 512-bit registers hold 4, 8 and 16 floats.
    EXPECT_EQ(dsp::simd::floatLanes(InstructionSet::Sse2), 4);
    EXPECT_EQ(dsp::simd::floatLanes(InstructionSet::Avx2), 8);
    EXPECT_EQ(dsp::simd::floatLanes(InstructionSet::Avx512), 16);
}
