#include "dsp/DcRemoval.h"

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

// Blocks take four samples per step of the chain; whatever the block length (a tail of one
// to three samples left over), the channel and its state carry on as sample by sample.
TEST(DcRemoval, BlocksGiveEveryChannelWhatItGetsSampleBySample)
{
    constexpr int count = 3;
    std::vector<DcChannel> alone(count), blocks(count);
    for (int block = 0; block < 6; ++block)
    {
        const int n = block == 1 ? 57 : block == 3 ? 2 : blockSize;
        std::vector<dsp::DcRemovalJob> jobs;
        for (int j = 0; j < count; ++j)
        {
            auto& a = alone[static_cast<size_t>(j)];
            auto& b = blocks[static_cast<size_t>(j)];
            a.fill(j, block, n);
            b.fill(j, block, n);
            for (int i = 0; i < n; ++i)
                a.samples[static_cast<size_t>(i)] =
                    static_cast<float>(dsp::removeDc(a.lowPassed, static_cast<double>(a.samples[static_cast<size_t>(i)]), coefficient));
            jobs.push_back({ b.samples.data(), &b.lowPassed, coefficient });
        }
        dsp::removeDcFromBlocks(jobs.data(), count, n);
        for (int j = 0; j < count; ++j)
        {
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(blocks[static_cast<size_t>(j)].samples[static_cast<size_t>(i)], alone[static_cast<size_t>(j)].samples[static_cast<size_t>(i)],
                            1.0e-6f)
                    << "channel " << j << ", block " << block << ", sample " << i;
            EXPECT_NEAR(blocks[static_cast<size_t>(j)].lowPassed, alone[static_cast<size_t>(j)].lowPassed, 1.0e-12);
        }
    }
}
