#include "WaveTableFixtures.h"
#include "support/ShortWait.h"
#include "wavetables/OscillatorWaveTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

// A render thread takes its tables the way 32 voices of three slots will, once per block, and
// reads them, while a loader thread selects 256-frame files in a loop: more files than the
// cache keeps, so that files are read, installed unfiltered, band-limited in the background and
// evicted the whole time. The render side must never wait for any of that.
TEST(WaveTableHandOver, TheRenderThreadNeverWaitsForALoader)
{
    constexpr int numFiles = 18;
    constexpr int numVoices = 32;
    constexpr int numSlots = OscillatorWaveTables::numOscillators;
    constexpr int frames = 256;

    fixtures::TemporaryFolder temp;
    // Every frame of file i holds the constant (i + 1) / 32, at every level once filtered.
    const std::vector<juce::String> paths = fixtures::constantTableFiles(temp, numFiles, frames, 1.0f / 32.0f);

    WaveTableCache cache;
    OscillatorWaveTables tables(cache);
    std::atomic<bool> loading { true };
    std::atomic<int> selections { 0 };

    std::thread loader([&] {
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < numFiles; ++i)
            {
                const auto change = tables.changeWaveTableTo(i % numSlots, paths[static_cast<size_t>((i * 7 + round) % numFiles)]);
                EXPECT_TRUE(change.changed) << change.message;
                ++selections;
            }
        loading = false;
    });

    std::array<std::array<SlotTable, numSlots>, numVoices> held {};
    std::vector<double> acquireMicroseconds;
    acquireMicroseconds.reserve(1 << 22);
    long changesSeen = 0;
    long blocks = 0;
    bool readsAreWhole = true;
    while (loading)
    {
        for (auto& voice : held)
            for (int s = 0; s < numSlots; ++s)
            {
                const auto start = std::chrono::steady_clock::now();
                const bool changed = tables.slot(s).acquire(voice[static_cast<size_t>(s)]);
                const auto end = std::chrono::steady_clock::now();
                acquireMicroseconds.push_back(std::chrono::duration<double, std::micro>(end - start).count());
                changesSeen += changed;

                // A block's read: a table is whole, and every level reads its constant.
                if (const auto& table = voice[static_cast<size_t>(s)].table)
                {
                    const float expected = table->level(0, 0)[0];
                    for (int level = 0; level < WaveTable::numLevels; ++level)
                    {
                        const float* samples = table->level(frames - 1, level);
                        readsAreWhole &= std::abs(samples[0] - expected) < 1e-5f && std::abs(samples[2047] - expected) < 1e-5f;
                    }
                }
            }
        ++blocks;
        std::this_thread::sleep_for(std::chrono::microseconds(300)); // the rest of the block's work
    }
    loader.join();
    tables.waitForBandLimiting();

    EXPECT_TRUE(readsAreWhole);
    EXPECT_EQ(selections.load(), 2 * numFiles);
    EXPECT_GT(changesSeen, 0);

    std::sort(acquireMicroseconds.begin(), acquireMicroseconds.end());
    const auto percentile = [&](double p) {
        return acquireMicroseconds[static_cast<size_t>(p * double(acquireMicroseconds.size() - 1))];
    };
    std::printf("%ld blocks of %d acquires, %ld table changes seen; acquire: median %.3f us, 99.9%% %.3f us, "
                "99.99%% %.3f us, max %.1f us\n",
                blocks, numVoices * numSlots, changesSeen, percentile(0.5), percentile(0.999), percentile(0.9999),
                acquireMicroseconds.back());
    // A wait for a file read or a band-limiting would take milliseconds, and there are dozens
    // of them; the rare outlier beyond the 99.9th percentile is the scheduler preempting the thread.
    EXPECT_LT(percentile(0.999), testsupport::shortWaitMicroseconds);
}
