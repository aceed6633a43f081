#include "dsp/ButterworthLowPass.h"
#include "SineResponse.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

// The decimation low-pass measured on processed sines at the voice rate for a 48 kHz host.
namespace
{
constexpr double voiceRate = 4.0 * 48000.0;
constexpr double cutoffHz = 20000.0;

std::function<void(float*, int)> freshFilter()
{
    auto filter = std::make_shared<ButterworthLowPass>();
    filter->design(voiceRate, cutoffHz);
    return [filter](float* buf, int n) { filter->process(buf, n); };
}

// Order-4 Butterworth after the bilinear transform: |H|^2 = 1 / (1 + (tan(pi f / fs) / tan(pi fc / fs))^8).
double idealDb(double hz)
{
    const double ratio = std::tan(sine_response::pi * hz / voiceRate) / std::tan(sine_response::pi * cutoffHz / voiceRate);
    return -10.0 * std::log10(1.0 + std::pow(ratio, 8.0));
}
} // namespace

TEST(ButterworthLowPass, MeasuredResponseHasTheButterworthShape)
{
    const double measured20k = sine_response::gainDb(freshFilter, cutoffHz, voiceRate);
    EXPECT_NEAR(measured20k, -3.01, 0.02);

    std::printf("  %10s %12s %12s\n", "Hz", "measured dB", "ideal dB");
    double previous = 1.0;
    for (double hz : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 20000.0, 22000.0, 24000.0, 30000.0, 48000.0,
                       72000.0, 90000.0 })
    {
        const double db = sine_response::gainDb(freshFilter, hz, voiceRate);
        std::printf("  %10.0f %12.3f %12.3f\n", hz, db, idealDb(hz));
        EXPECT_NEAR(db, idealDb(hz), hz < 40000.0 ? 0.02 : 0.5) << hz;
        EXPECT_LT(db, previous + 1.0e-6) << "no ripple: the gain only falls, at " << hz;
        previous = db;
    }
    // Maximally flat: nothing measurable lost across most of the audio band.
    EXPECT_GT(sine_response::gainDb(freshFilter, 10000.0, voiceRate), -0.02);
}

TEST(ButterworthLowPass, AttenuatesFromTheHostNyquistUp)
{
    struct Case
    {
        double hz, atMostDb;
    };
    // 24 kHz is the host Nyquist; 48 kHz and up fold back onto the audio band after decimation.
    for (const auto& c : { Case { 24000.0, -7.0 }, Case { 28000.0, -11.5 }, Case { 48000.0, -30.0 }, Case { 72000.0, -45.0 },
                           Case { 95000.0, -70.0 } })
        EXPECT_LT(sine_response::gainDb(freshFilter, c.hz, voiceRate), c.atMostDb) << c.hz;
}

TEST(ButterworthLowPass, DesignFollowsTheHostRate)
{
    for (double hostRate : { 44100.0, 96000.0 })
    {
        const double rate = 4.0 * hostRate;
        const auto make = [rate] {
            auto filter = std::make_shared<ButterworthLowPass>();
            filter->design(rate, cutoffHz);
            return std::function<void(float*, int)>([filter](float* buf, int n) { filter->process(buf, n); });
        };
        EXPECT_NEAR(sine_response::gainDb(make, cutoffHz, rate), -3.01, 0.02) << hostRate;
    }
}

// The processor filters its two channels as a pair; each must come out exactly as alone, also
// across blocks (the state goes back to each filter) and when the designs differ.
TEST(ButterworthLowPass, APairGivesEachChannelWhatItGetsAlone)
{
    for (double rightRate : { voiceRate, 4.0 * 44100.0 })
    {
        ButterworthLowPass aloneLeft, aloneRight, pairLeft, pairRight;
        aloneLeft.design(voiceRate, cutoffHz);
        pairLeft.design(voiceRate, cutoffHz);
        aloneRight.design(rightRate, cutoffHz);
        pairRight.design(rightRate, cutoffHz);
        for (int block = 0; block < 3; ++block)
        {
            std::array<std::array<float, 300>, 4> channels;
            for (size_t i = 0; i < 300; ++i)
            {
                channels[0][i] = channels[2][i] = std::sin(0.05f * static_cast<float>(i + 300 * static_cast<size_t>(block)));
                channels[1][i] = channels[3][i] = (i / 7) % 2 ? 0.8f : -0.6f;
            }
            aloneLeft.process(channels[0].data(), 300);
            aloneRight.process(channels[1].data(), 300);
            ButterworthLowPass::processPair(pairLeft, channels[2].data(), pairRight, channels[3].data(), 300);
            for (size_t i = 0; i < 300; ++i)
            {
                ASSERT_EQ(channels[0][i], channels[2][i]) << "left, block " << block << " sample " << i;
                ASSERT_EQ(channels[1][i], channels[3][i]) << "right, block " << block << " sample " << i;
            }
        }
    }
}
