/*
 * Checks how SplineEnvelopeWrapper reads a table in each cycle mode. It uses a table whose value
 * equals its phase, so each output sample reads back the phase the wrapper used. The Lfo helper
 * drives channel 0 in blocks of 256 at a constant rate. The tests cover a note-triggered loop, a
 * one-shot, host sync, voices sharing one free-running phase, extreme rates, and a render that is
 * not ready. A last test compares the grouped looping kernel with one wrap and addition per
 * sample.
 */
#include "splines/SharedSplineEnvelopeWrapperState.h"
#include "splines/SplineEnvelopeWrapper.h"
#include "splines/SplineLfoKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double voiceRate = 4 * 48000.0;
constexpr int block = 256;

// A table that reads back its own phase: value i/8192 at i, and the guard value.
std::vector<float> phaseTable()
{
    // The guard entry at index 8192 is left at 0, which equals table[0], so reading past the last
    // step meets the start of the cycle.
    std::vector<float> table(8193);
    for (size_t i = 0; i < 8192; ++i)
        table[i] = static_cast<float>(i) / 8192.0f;
    return table;
}

// One LFO of one wrapper, run in blocks at a constant rate.
struct Lfo
{
    explicit Lfo(int cycleMode, double hz = 1.0) : table(phaseTable())
    {
        wrapper.setMode(0, cycleMode);
        // The same increment on every sample gives a constant rate, in cycles per voice sample.
        increments.fill(static_cast<float>(hz / voiceRate));
    }

    void start(SplineEnvelopeWrapper::Transport transport = {}, double beats = 1.0) { wrapper.startNote(0, transport, beats); }

    std::vector<float> run(int samples, SplineEnvelopeWrapper::Transport transport = {}, double beats = 1.0)
    {
        std::vector<float> out;
        for (int done = 0; done < samples; done += block)
        {
            // The last block may be short: 193000 samples give 753 full blocks and one of 232.
            const int n = std::min(block, samples - done);
            SplineEnvelopeWrapper::Block b;
            b.table = table.data();
            // The guard entry is not counted in the length.
            b.tableLength = static_cast<int>(table.size()) - 1;
            b.increments = increments.data();
            b.beatsPerCycle = beats;
            wrapper.fill(0, n, b, transport);
            out.insert(out.end(), wrapper.getOutput(0), wrapper.getOutput(0) + n);
        }
        return out;
    }

    std::vector<float> table;
    std::array<float, block> increments {};
    SplineEnvelopeWrapper wrapper;
};

TEST(SplineLfo, LoopAtOneHertzRepeatsEveryVoiceSecondAndRestartsWithEachNote)
{
    Lfo lfo(SplineEnvelopeWrapper::noteTriggeredLoop);
    lfo.start();
    const int second = static_cast<int>(voiceRate);
    const std::vector<float> out = lfo.run(second + 1000);
    // At 1 Hz, sample j reads phase j / 192000.
    for (int j = 0; j < second; j += 997)
        ASSERT_NEAR(out[static_cast<size_t>(j)], static_cast<double>(j) / second, 1e-4) << j;
    // A second later the output must repeat what it gave a cycle earlier.
    for (int j = 10; j < 1000; ++j)
        ASSERT_NEAR(out[static_cast<size_t>(second + j)], out[static_cast<size_t>(j)], 1e-4) << j;

    // A new note starts the loop from phase 0 again.
    lfo.start();
    EXPECT_EQ(lfo.run(1)[0], 0.0f);
}

TEST(SplineLfo, OneShotReachesItsEndAfterRateSamplesAndHoldsTheLastValue)
{
    const double hz = 4.0; // one pass in R/4 samples
    Lfo lfo(SplineEnvelopeWrapper::noteTriggeredOneShot, hz);
    lfo.start();
    // At 4 Hz one pass takes 192000 / 4 = 48000 samples, so 48 samples before the end the phase is
    // 1 - 48/48000.
    const int pass = static_cast<int>(voiceRate / hz);
    const std::vector<float> out = lfo.run(pass + 3 * block);
    EXPECT_NEAR(out[static_cast<size_t>(pass - 48)], 1.0 - 48.0 / pass, 1e-4);
    // After the pass, every sample holds the table's last step, 8191/8192.
    for (size_t j = static_cast<size_t>(pass) + 1; j < out.size(); ++j)
        ASSERT_EQ(out[j], lfo.table[8191]) << j;
    EXPECT_TRUE(lfo.wrapper.isFinished(0));

    lfo.start();
    EXPECT_FALSE(lfo.wrapper.isFinished(0));
    EXPECT_EQ(lfo.run(1)[0], 0.0f) << "the next note plays the pass again";
}

TEST(SplineLfo, HostSyncedLfoFollowsTheSongPosition)
{
    using Transport = SplineEnvelopeWrapper::Transport;
    struct Case
    {
        const char* what;
        Transport transport;
        double beats;
        double phase;
    };
    // The phase is the song position divided by beats per cycle, taken modulo 1. So 5.5 / 4 =
    // 1.375 gives 0.375, -0.25 gives 0.75, and a period of 0 is treated as 1, so 2.25 gives 0.25.
    const Case cases[] = {
        { "5.5 quarter notes, one beat per cycle", { 5.5, true }, 1.0, 0.5 },
        { "5.5 quarter notes, four beats per cycle", { 5.5, true }, 4.0, 0.375 },
        { "before the song start", { -0.25, true }, 1.0, 0.75 },
        { "host stopped: like a note-triggered loop", { 5.5, false }, 1.0, 0.0 },
        { "a period of zero counts as one beat", { 2.25, true }, 0.0, 0.25 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Lfo lfo(SplineEnvelopeWrapper::hostSynced);
        lfo.start(c.transport, c.beats);
        EXPECT_NEAR(lfo.run(1, c.transport, c.beats)[0], c.phase, 1e-4);
    }

    // Only a jump back places a sounding LFO again: until then it runs on from where it was.
    Lfo lfo(SplineEnvelopeWrapper::hostSynced);
    lfo.start({ 5.5, true });
    lfo.run(block, { 5.5, true });
    // The transport now reports 1.0, yet the phase runs on from 0.5 by the 256 samples already
    // played.
    const float running = lfo.run(1, { 1.0, true })[0];
    EXPECT_NEAR(running, 0.5 + (block + 0.0) / voiceRate, 1e-4);
    lfo.wrapper.resyncToHost();
    // After resyncToHost the phase is placed by the song position again: 1.25 beats at one beat
    // per cycle gives 0.25.
    EXPECT_NEAR(lfo.run(1, { 1.25, true })[0], 0.25, 1e-4);
}

TEST(SplineLfo, FreeRunningVoicesShareOneValueWhenTheyStartedAtDifferentTimes)
{
    // Both wrappers read the same phase table, so their outputs can only differ if either one
    // keeps a phase of its own.
    SharedSplineEnvelopeWrapperState shared;
    const std::vector<float> table = phaseTable();
    SplineEnvelopeWrapper early, late;
    early.setMode(2, SplineEnvelopeWrapper::freeRunning);
    late.setMode(2, SplineEnvelopeWrapper::freeRunning);
    SplineEnvelopeWrapper::Block b;
    b.table = table.data();
    b.tableLength = static_cast<int>(table.size()) - 1;

    early.startNote(2, {}, 1.0);
    for (int i = 0; i < 40; ++i)
    {
        // The shared phases are filled once per block, before either wrapper reads them.
        shared.fillPhases(2, block, 3.0 / voiceRate);
        if (i == 25)
            late.startNote(2, {}, 1.0);
        b.freeRunningPhases = shared.phases[2].data();
        early.fill(2, block, b, {});
        if (i < 25)
            continue;
        late.fill(2, block, b, {});
        for (int j = 0; j < block; ++j)
            ASSERT_EQ(early.getOutput(2)[j], late.getOutput(2)[j]) << i << " " << j;
    }
    // fillPhases writes each phase before advancing it, so the last sample of block 39 is step
    // 39·256 + 255 = 40·256 - 1, counted from phase 0.
    EXPECT_NEAR(late.getOutput(2)[block - 1], (40.0 * block - 1.0) * 3.0 / voiceRate, 1e-5) << "the shared phase never restarted";
}

TEST(SplineLfo, OddInputsStayInsideTheTable)
{
    Lfo lfo(SplineEnvelopeWrapper::noteTriggeredLoop);
    lfo.start();
    for (size_t j = 0; j < lfo.increments.size(); ++j)
        lfo.increments[j] = j % 3 == 0 ? -0.37f : j % 3 == 1 ? 2.61f : 0.013f; // a matrix pushing the rate far both ways
    for (float v : lfo.run(4 * block))
        ASSERT_TRUE(v >= 0.0f && v < 1.0f) << v;

    // Not rendered yet: silent, also after having played.
    SplineEnvelopeWrapper::Block notReady;
    // A default Block carries no table, so the wrapper must output silence even after it has
    // played.
    lfo.wrapper.fill(0, block, notReady, {});
    for (int j = 0; j < block; ++j)
        ASSERT_EQ(lfo.wrapper.getOutput(0)[j], 0.0f);
}
} // namespace

// A looping LFO forms its phases in groups off the phase's chain; it must read what one
// addition and wrap per sample (the form it replaced) read, for rates forwards, backwards,
// above a cycle per sample and moving from sample to sample, in blocks that end inside a group.
TEST(SplineLfo, GroupedPhasesReadWhatOneStepPerSampleReads)
{
    std::vector<float> table(1025);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::sin(0.37f * static_cast<float>(i)) + 0.001f * static_cast<float>(i % 7); // jumpy: errors show
    // The guard entry repeats the first, so a reading between the last step and the wrap blends
    // back into the start.
    table[1024] = table[0];
    const std::function<float(int)> rates[] = {
        [](int) { return 1.3e-5f; },                                         // slow
        [](int) { return 0.0371f; },                                         // fast
        [](int) { return -0.0029f; },                                        // backwards
        [](int) { return 2.718f; },                                          // skips whole cycles
        [](int i) { return 0.004f * std::sin(0.01f * static_cast<float>(i)); }, // rate swept through 0
        [](int i) { return i % 3 == 0 ? std::nextafter(1.0f, 0.0f) : 0.0f; }, // lands on the wrap
    };
    for (size_t r = 0; r < std::size(rates); ++r)
        for (int n : { 256, 253, 5 })
        {
            SCOPED_TRACE(testing::Message() << "rate " << r << ", n " << n);
            double phase = 0.25, reference = 0.25;
            std::vector<float> increments(static_cast<size_t>(n)), out(static_cast<size_t>(n));
            int i = 0;
            for (int b = 0; b < 50; ++b, i += n)
            {
                for (int j = 0; j < n; ++j)
                    increments[static_cast<size_t>(j)] = rates[r](i + j);
                phase = splinelfo::fillLooping(out.data(), n, table.data(), 1024, phase, increments.data());
                for (int j = 0; j < n; ++j)
                {
                    // The reference wraps, reads, then adds that sample's increment: one step per
                    // sample.
                    reference = splinelfo::wrap(reference);
                    ASSERT_NEAR(out[static_cast<size_t>(j)], splinelfo::lookup(table.data(), 1024, reference), 1e-6f) << "block " << b << ", sample " << j;
                    reference += increments[static_cast<size_t>(j)];
                }
                // Only the wrapped phases are compared, since the returned phase need not be
                // wrapped.
                ASSERT_NEAR(splinelfo::wrap(phase), splinelfo::wrap(reference), 1e-12) << "block " << b;
                // Starting each block from the kernel's phase keeps small float differences from
                // building up over the 50 blocks.
                reference = phase; // both go on from the same phase
            }
        }
}
