#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "support/ShortWait.h"
#include "wavetables/WaveTableFixtures.h"
#include "wavetables/WaveTableNames.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Times the calling thread has given up the processor because it waited for something (a lock,
// a condition, input or output), as opposed to being preempted.
long voluntarySwitches()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}
} // namespace

// The render thread plays 32 voices of three wavetable slots while a loader thread selects
// 256-frame files (more than the cache keeps, so files are read, band-limited and evicted the
// whole time) and expressions for the three oscillators. Each block, the render thread also
// times the acquire every voice's oscillator makes, on the same slots: that is where the audio
// thread would wait for a table if it ever did.
TEST(WaveTableThreads, TheRenderNeverWaitsWhileAnotherThreadSelectsTables)
{
    constexpr int numFiles = 18;
    constexpr int frames = 256;
    constexpr int numSlots = OscillatorWaveTables::numOscillators;
    constexpr int hostBlock = 512;

    fixtures::TemporaryFolder temp;
    std::vector<juce::String> names = fixtures::constantTableFiles(temp, numFiles, frames, 1.0f / 64.0f);
    names.push_back(expressionNameBase + "sin(2*pi*w*(1+3*z))*0.5");
    names.push_back(expressionNameBase + "tri(w*2)*(1-z)");

    OndrelAudioProcessor processor;
    processor.prepareToPlay(48000.0, hostBlock);
    processor.setFilterType(0);
    for (int k = 0; k < numSlots; ++k)
    {
        processor.setParameter(params::osc_type(k), 0.02f);
        processor.setParameter(params::osc_volume(k), 0.3f);
    }
    processor.waitForWaveTables();

    juce::AudioBuffer<float> buffer(2, hostBlock);
    juce::MidiBuffer chord, none;
    for (int i = 0; i < OndrelAudioProcessor::numVoices; ++i)
        chord.addEvent(juce::MidiMessage::noteOn(1, 36 + i, static_cast<juce::uint8>(90)), 0);
    processor.processBlock(buffer, chord);

    std::atomic<bool> loading { true };
    std::atomic<int> selections { 0 };
    std::thread loader([&] {
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < names.size(); i += 2)
            {
                const auto& name = names[(i * 7 + static_cast<size_t>(round)) % names.size()];
                EXPECT_TRUE(processor.changeWaveTableTo(static_cast<int>(i) % numSlots, name)) << name;
                ++selections;
            }
        loading = false;
    });

    std::vector<double> blockMicroseconds, acquireMicroseconds;
    std::array<SlotTable, numSlots> probes {};
    std::set<const WaveTable*> tablesPlayed;
    bool finite = true;
    long waits = 0;
    std::thread render([&] {
        blockMicroseconds.reserve(1 << 16);
        acquireMicroseconds.reserve(1 << 18);
        while (loading)
        {
            const long switchesBefore = voluntarySwitches();
            const auto start = Clock::now();
            processor.processBlock(buffer, none);
            blockMicroseconds.push_back(microseconds(Clock::now() - start));
            waits += voluntarySwitches() - switchesBefore;
            for (int k = 0; k < numSlots; ++k)
            {
                const auto before = Clock::now();
                processor.getWaveTableSlot(k)->acquire(probes[static_cast<size_t>(k)]);
                acquireMicroseconds.push_back(microseconds(Clock::now() - before));
            }
            tablesPlayed.insert(processor.getVoice(0).getOscillator(0).getWaveTableOscillator().getHeldTable().table.get());
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < hostBlock; ++i)
                    finite &= std::isfinite(buffer.getSample(channel, i));
        }
    });
    loader.join();
    render.join();

    EXPECT_EQ(selections.load(), static_cast<int>(names.size()));
    EXPECT_TRUE(finite);
    EXPECT_GT(tablesPlayed.size(), 3u); // the voices followed the selections while they rendered

    std::printf("%zu blocks of 32 voices x 3 wavetable slots while %d tables were selected; the render waited %ld times; "
                "block: median %.0f us, 99%% %.0f us, max %.0f us (preemption included); acquire: median %.3f us, 99.9%% %.3f us, "
                "max %.1f us\n",
                blockMicroseconds.size(), selections.load(), waits, percentile(blockMicroseconds, 0.5), percentile(blockMicroseconds, 0.99),
                percentile(blockMicroseconds, 1.0), percentile(acquireMicroseconds, 0.5), percentile(acquireMicroseconds, 0.999),
                percentile(acquireMicroseconds, 1.0));
    // Waiting for a lock, a condition or a file gives the processor up voluntarily; being
    // preempted (the loader and the band-limiting share the machine's cores) does not.
    EXPECT_EQ(waits, 0);
    // A wait for a file read, an expression or a band-limiting would take milliseconds; the
    // rare outlier beyond the 99.9th percentile is the scheduler preempting the thread.
    EXPECT_LT(percentile(acquireMicroseconds, 0.999), testsupport::shortWaitMicroseconds);
}
