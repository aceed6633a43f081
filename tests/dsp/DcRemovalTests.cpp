#include "dsp/DcRemoval.h"
#include "dsp/simd/InstructionSet.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr double coefficient = 1.6e-4; // about 10 Hz at the voice rate

// A channel with an offset: a slow square on top of DC, different per channel.
struct DcChannel
{
    std::array<float, blockSize> samples {};
    double lowPassed = 0.0;

    void fill(int channel, int block, int n)
    {
        for (int i = 0; i < n; ++i)
            samples[static_cast<size_t>(i)] = 0.3f + 0.01f * channel + (((block * n + i) / (40 + channel)) % 2 ? 0.5f : -0.5f);
    }
};
} // namespace

TEST(DcRemoval, SettlesAnOffsetAtZero)
{
    double lowPassed = 0.0;
    double y = 0.0;
    for (int i = 0; i < 200000; ++i)
        y = dsp::removeDc(lowPassed, 0.25, 1.0e-3);
    EXPECT_NEAR(y, 0.0, 1.0e-9);
    EXPECT_NEAR(lowPassed, 0.25, 1.0e-9);
}

// Channel counts that leave lanes empty and that need several interleaved batches; pieces of
// a block and whole blocks, so the state carries over. On the baseline the lanes compute what
// removeDc computes, bit for bit; wider sets fuse the multiply-add.
TEST(DcRemoval, LanesGiveEveryChannelWhatItGetsSampleBySample)
{
    std::vector<dsp::simd::InstructionSet> sets { dsp::simd::InstructionSet::Sse2 };
    for (auto wider : { dsp::simd::InstructionSet::Avx2, dsp::simd::InstructionSet::Avx512 })
        if (dsp::simd::supportedInstructionSet() >= wider)
            sets.push_back(wider);

    for (const auto set : sets)
    {
        const dsp::simd::ScopedInstructionSetLimit limit(set);
        for (int count : { 1, 5, 9, 40, 70 })
        {
            std::vector<DcChannel> alone(static_cast<size_t>(count)), lanes(static_cast<size_t>(count));
            for (int block = 0; block < 4; ++block)
            {
                const int n = block == 1 ? 57 : blockSize;
                std::vector<dsp::DcRemovalJob> jobs;
                for (int j = 0; j < count; ++j)
                {
                    auto& a = alone[static_cast<size_t>(j)];
                    auto& b = lanes[static_cast<size_t>(j)];
                    a.fill(j, block, n);
                    b.fill(j, block, n);
                    for (int i = 0; i < n; ++i)
                        a.samples[static_cast<size_t>(i)] =
                            static_cast<float>(dsp::removeDc(a.lowPassed, static_cast<double>(a.samples[static_cast<size_t>(i)]), coefficient));
                    jobs.push_back({ b.samples.data(), &b.lowPassed, coefficient });
                }
                dsp::removeDcInLanes(jobs.data(), count, n);
                for (int j = 0; j < count; ++j)
                    for (int i = 0; i < n; ++i)
                    {
                        const float expected = alone[static_cast<size_t>(j)].samples[static_cast<size_t>(i)];
                        const float actual = lanes[static_cast<size_t>(j)].samples[static_cast<size_t>(i)];
                        if (set == dsp::simd::InstructionSet::Sse2)
                            ASSERT_EQ(actual, expected) << count << " channels, channel " << j << " sample " << i;
                        else
                            ASSERT_NEAR(actual, expected, 1.0e-6f) << dsp::simd::nameOf(set) << ", channel " << j << " sample " << i;
                    }
            }
        }
    }
}
