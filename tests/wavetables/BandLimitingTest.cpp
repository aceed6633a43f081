#include "support/Spectrum.h"
#include "wavetables/EnvelopeLowPass.h"
#include "wavetables/LowPassingThread.h"
#include "wavetables/WaveTableBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr int N = WaveTable::frameLength;

std::vector<float> sineCycle()
{
    std::vector<float> x(N);
    for (int n = 0; n < N; ++n)
        x[static_cast<size_t>(n)] = static_cast<float>(std::sin(2.0 * M_PI * n / N));
    return x;
}

std::vector<float> squareCycle()
{
    std::vector<float> x(N);
    for (int n = 0; n < N; ++n)
        x[static_cast<size_t>(n)] = n < N / 2 ? 1.0f : -1.0f;
    return x;
}

std::vector<float> levelOf(const WaveTable& table, int frame, int level)
{
    const float* p = table.level(frame, level);
    return { p, p + N };
}

// The filter as a plain sum over the cycle repeated three times: 301 taps per sample.
std::vector<float> directLowPass(const std::vector<float>& src, double cutoff)
{
    const auto& w = bandLimitingWindow();
    const double a = cutoff > 0.5 ? 150.5 : 301.0 * cutoff;
    std::vector<double> h(301);
    double sum = 0.0;
    for (int k = 0; k < 301; ++k)
    {
        const double t = (k / 301.0 - 0.5) * a;
        h[static_cast<size_t>(k)] = (t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t)) * w[static_cast<size_t>(k)];
        sum += h[static_cast<size_t>(k)];
    }
    std::vector<float> buffer(3 * N);
    for (int i = 0; i < 3 * N; ++i)
        buffer[static_cast<size_t>(i)] = src[static_cast<size_t>(i % N)];
    std::vector<float> dst(N);
    for (int n = 0; n < N; ++n)
    {
        double y = 0.0;
        for (int k = 0; k < 301; ++k)
            y += buffer[static_cast<size_t>(1898 + n + k)] * h[static_cast<size_t>(k)];
        dst[static_cast<size_t>(n)] = static_cast<float>(y / sum);
    }
    return dst;
}

double harmonicAmplitude(const std::vector<float>& cycle, int harmonic)
{
    double re = 0.0, im = 0.0;
    for (int n = 0; n < N; ++n)
    {
        re += cycle[static_cast<size_t>(n)] * std::cos(2.0 * M_PI * harmonic * n / N);
        im += cycle[static_cast<size_t>(n)] * std::sin(2.0 * M_PI * harmonic * n / N);
    }
    return 2.0 * std::hypot(re, im) / N;
}

// Amplitude and delay (in samples) of the first harmonic of a cycle.
std::pair<double, double> fundamental(const std::vector<float>& cycle)
{
    double re = 0.0, im = 0.0;
    for (int n = 0; n < N; ++n)
    {
        re += cycle[static_cast<size_t>(n)] * std::cos(2.0 * M_PI * n / N);
        im += cycle[static_cast<size_t>(n)] * std::sin(2.0 * M_PI * n / N);
    }
    // sin(2 pi (n - d) / N) has re = -N/2 sin(2 pi d / N), im = N/2 cos(2 pi d / N).
    return { 2.0 * std::hypot(re, im) / N, std::atan2(-re, im) * N / (2.0 * M_PI) };
}

double toDb(double ratio) { return 20.0 * std::log10(ratio); }
} // namespace

TEST(BandLimitingWindow, IsTheFourTermBlackmanHarrisOver301Taps)
{
    const auto& w = bandLimitingWindow();
    EXPECT_NEAR(w[0], 0.000059968792f, 1e-9f);
    EXPECT_NEAR(w[300], 0.000059968792f, 1e-9f);
    EXPECT_NEAR(w[150], 1.0f, 1e-6f);
    EXPECT_NEAR(w[75], w[225], 1e-7f);
}

TEST(EnvelopeLowPass, MatchesTheTapSumOverThreeCycles)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> src(N);
    for (auto& x : src)
        x = uniform(random);

    for (const double cutoff : { 0.7071, 0.5, 0.25, 0.0442, 0.0028 })
    {
        SCOPED_TRACE(cutoff);
        std::vector<float> dst(N);
        envelopeLowPass(src.data(), dst.data(), cutoff);
        const auto expected = directLowPass(src, cutoff);
        for (int n = 0; n < N; ++n)
            ASSERT_NEAR(dst[static_cast<size_t>(n)], expected[static_cast<size_t>(n)], 2e-6f) << "sample " << n;
    }
}

TEST(CreateWaveTable, KeepsDcAtEveryLevel)
{
    const float values[] = { 0.0f, 1.0f, -0.75f, 0.001f };
    std::vector<float> samples;
    for (const float v : values)
        samples.insert(samples.end(), N, v);
    WaveTable table(4);
    createWaveTable(samples.data(), table);

    for (int frame = 0; frame < 4; ++frame)
        for (int level = 0; level < WaveTable::numLevels; ++level)
            for (const float x : levelOf(table, frame, level))
                ASSERT_NEAR(x, values[frame], 1e-6f) << "frame " << frame << " level " << level;
}

// The kernel's sinc is centred half a sample after its middle tap, and the taps run forward
// over the cycle, so each level runs half a sample ahead of the one it is computed from. From
// level 7 on the sinc is wider than the window, whose own centre is the middle tap, and the
// step shrinks towards nothing.
TEST(CreateWaveTable, KeepsASineAndShiftsItHalfASamplePerLevel)
{
    const auto sine = sineCycle();
    WaveTable table(1);
    createWaveTable(sine.data(), table);

    double previousDelay = 0.0;
    for (int level = 0; level < WaveTable::numLevels; ++level)
    {
        const auto [amplitude, delay] = fundamental(levelOf(table, 0, level));
        EXPECT_NEAR(amplitude, 1.0, 0.02) << "level " << level;
        if (level <= 6)
        {
            EXPECT_NEAR(delay, -0.5 * level, 0.01) << "level " << level;
        }
        else
        {
            EXPECT_LT(delay, previousDelay) << "level " << level;
            EXPECT_GT(delay, previousDelay - 0.5) << "level " << level;
        }
        previousDelay = delay;
    }
}

TEST(CreateWaveTable, SquareLosesItsUpperHarmonicsLevelByLevel)
{
    const auto square = squareCycle();
    WaveTable table(1);
    createWaveTable(square.data(), table);

    // The highest odd harmonic still above -60 dB.
    const auto bandwidth = [&](int level) {
        const auto cycle = levelOf(table, 0, level);
        int highest = 0;
        for (int h = 1; h < N / 2; h += 2)
            if (toDb(harmonicAmplitude(cycle, h) / harmonicAmplitude(square, h)) > -60.0)
                highest = h;
        return highest;
    };

    int previous = bandwidth(0);
    EXPECT_EQ(previous, N / 2 - 1);
    for (int level = 1; level < WaveTable::numLevels; ++level)
    {
        const int current = bandwidth(level);
        EXPECT_LT(current, previous) << "level " << level;
        previous = current;
    }
    EXPECT_GE(bandwidth(1), N / 4 - 1); // the highest odd harmonic within level 1's band
    EXPECT_LE(bandwidth(9), 25);
}

// Each level ends at its band edge: the harmonics a note from the top of the level's range
// would raise beyond the host's band are gone, not merely a few decibels down, while the
// harmonics just inside the edge are still there.
TEST(CreateWaveTable, EveryLevelEndsAtItsBandEdge)
{
    const auto square = squareCycle();
    WaveTable table(1);
    createWaveTable(square.data(), table);

    const int edges[] = { N / 2, 512, 362, 181, 90, 45, 22, 11, 5, 2 };
    for (int level = 0; level < WaveTable::numLevels; ++level)
    {
        EXPECT_EQ(levelBandEdge(level), edges[level]) << "level " << level;
        const auto cycle = levelOf(table, 0, level);
        const int lastOdd = edges[level] % 2 == 1 ? edges[level] : edges[level] - 1;
        if (level < 9)
            EXPECT_GT(toDb(harmonicAmplitude(cycle, lastOdd) / harmonicAmplitude(square, lastOdd)), -30.0) << "level " << level;
        for (int h = edges[level] + 1; h < N / 2; h += level < 6 ? 7 : 1)
            ASSERT_LT(harmonicAmplitude(cycle, h), 1e-6 * harmonicAmplitude(cycle, 1)) << "level " << level << ", harmonic " << h;
    }
}

TEST(LowPassingThread, FiltersOnlyTheLatestOfTwoRequestsMadeWhileBusy)
{
    // 256 frames keep the thread busy for many milliseconds while two more requests arrive.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> noise(static_cast<size_t>(256) * N);
    for (auto& x : noise)
        x = uniform(random);
    const auto square = squareCycle();

    auto busy = std::make_shared<WaveTable>(256);
    auto replaced = std::make_shared<WaveTable>(1);
    auto latest = std::make_shared<WaveTable>(1);
    WaveTableAsyncLowPassHandler handler;
    handler.createWaveTableSemiAsync(noise.data(), busy, 1);
    handler.createWaveTableSemiAsync(square.data(), replaced, 1);
    handler.createWaveTableSemiAsync(square.data(), latest, 1);

    // Playable at once: until its levels are filtered every level reads the frame as given.
    EXPECT_EQ(levelOf(*replaced, 0, 9), square);

    handler.waitUntilIdle();
    EXPECT_TRUE(busy->hasBandLimitedLevels());
    EXPECT_TRUE(latest->hasBandLimitedLevels());
    EXPECT_FALSE(replaced->hasBandLimitedLevels());
    EXPECT_EQ(levelOf(*replaced, 0, 9), square);
    EXPECT_NE(levelOf(*latest, 0, 9), square);

    // Handed over again, the replaced table gets its turn.
    handler.bandLimitInBackground(replaced, 1);
    handler.waitUntilIdle();
    EXPECT_EQ(levelOf(*replaced, 0, 9), levelOf(*latest, 0, 9));
}
