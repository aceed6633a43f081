#include "dsp/FastExp2.h"
#include "dsp/simd/InstructionSet.h"
#include "oscillators/PhaseAccumulator.h"
#include "support/AllocationCounter.h"
#include "wavetables/PositionSmoother.h"
#include "wavetables/WaveTableOscillator.h"
#include "wavetables/WaveTableReadKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kVoiceRate = 192000.0;
constexpr int N = WaveTable::frameLength;

// A table whose sample s of level l of frame f is value(f, l, s), every level shown at once
// (as after band-limiting), so that a test can tell which frame and level were read.
std::shared_ptr<const WaveTable> tableOf(int frames, const std::function<float(int, int, int)>& value)
{
    auto table = std::make_shared<WaveTable>(frames);
    for (int f = 0; f < frames; ++f)
        for (int l = 0; l < WaveTable::numLevels; ++l)
        {
            float* samples = table->writableLevel(f, l);
            for (int s = 0; s < N; ++s)
                samples[s] = value(f, l, s);
        }
    table->claimBandLimiting();
    table->finishBandLimiting(true);
    return table;
}

// Frame f holds the constant f: the output is the position that was read.
std::shared_ptr<const WaveTable> positionTable(int frames)
{
    return tableOf(frames, [](int f, int, int) { return static_cast<float>(f); });
}

// Every cycle a ramp from 0 to 1: the output is the phase that was read.
std::shared_ptr<const WaveTable> rampTable()
{
    return tableOf(1, [](int, int, int s) { return static_cast<float>(s) / N; });
}

// An oscillator playing one slot's table at the voice rate.
struct Player
{
    WaveTableSlot slot;
    WaveTableOscillator oscillator;
    WaveTableControls controls;

    Player(std::shared_ptr<const WaveTable> table, bool interpolate)
    {
        slot.install(std::move(table), interpolate);
        oscillator.setVoiceRate(kVoiceRate);
        oscillator.setSource(&slot);
    }

    std::vector<float> block(int n, float increment, const float* pitch = nullptr, SyncData* sync = nullptr)
    {
        std::vector<float> out(static_cast<size_t>(n), -99.0f);
        EXPECT_TRUE(oscillator.calculateBlock(n, out.data(), increment, pitch, sync, controls));
        return out;
    }
};
} // namespace

// Level l keeps the harmonics of 20 x 2^l Hz and above out of the voice's band, so a level
// chosen one too low aliases, and one too high dulls the sound.
TEST(WaveTableOscillator, ReadsTheLevelThatSuitsThePlayedFrequency)
{
    struct Case
    {
        double hz;
        int level;
    };
    const Case cases[] = {
        { 0.0, 0 },    { 19.0, 0 },   { 19.99, 0 },  { 20.0, 1 },   { 39.0, 1 },     { 40.0, 2 },   { 1279.0, 6 },
        { 1280.0, 7 }, { 2560.0, 8 }, { 5119.9, 8 }, { 5120.0, 9 }, { 40000.0, 9 }, { -5.0, 0 },   { std::nan(""), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaveTableOscillator::levelForFrequency(c.hz), c.level) << c.hz << " Hz";

    // Level l of this table holds the constant l: the output tells which level was read.
    Player player(tableOf(1, [](int, int l, int) { return static_cast<float>(l); }), false);
    for (const auto& [hz, level] : { std::pair { 19.0, 0 }, std::pair { 5120.0, 9 }, std::pair { 700.0, 6 } })
    {
        const auto out = player.block(16, static_cast<float>(hz / kVoiceRate));
        EXPECT_EQ(out[0], static_cast<float>(level)) << hz << " Hz";
        EXPECT_EQ(player.oscillator.getLastLevel(), level) << hz << " Hz";
    }
}

// A fixed position t = (frames - 1) x "wt pos": blended between the frames around it, or,
// without blending, the frame below it (so that position 0 reaches the first frame).
TEST(WaveTableOscillator, FixedPositionBlendsOrPicksFrames)
{
    struct Case
    {
        int frames;
        bool interpolate;
        float position;
        float output;
        int lastFrame;
    };
    const Case cases[] = {
        { 256, true, 0.5f, 127.5f, 128 }, // frames 127 and 128, half and half
        { 256, true, 0.0f, 0.0f, 1 },
        { 256, true, 1.0f, 255.0f, 255 },
        { 256, false, 0.5f, 127.0f, 127 },
        { 256, false, 0.0f, 0.0f, 0 },
        { 256, false, 1.0f, 255.0f, 255 },
        { 5, true, 0.3f, 1.2f, 2 },
        { 1, true, 0.7f, 0.0f, 0 }, // one frame blends with nothing, whatever the setting
    };
    for (const auto& c : cases)
    {
        Player player(positionTable(c.frames), c.interpolate);
        player.controls.position = c.position;
        const auto out = player.block(64, 0.01f);
        for (float sample : out)
            ASSERT_NEAR(sample, c.output, 1e-4f) << c.frames << " frames at " << c.position << (c.interpolate ? " blended" : "");
        EXPECT_EQ(player.oscillator.getLastFrame(), c.lastFrame) << c.frames << " frames at " << c.position;
        EXPECT_EQ(player.oscillator.isInterpolatingFrames(), c.interpolate && c.frames > 1);
    }
}

// Pitch modulation p multiplies each sample's step by 8^p; the step is held to half a cycle.
TEST(WaveTableOscillator, PitchModulationScalesThePhaseStep)
{
    struct Case
    {
        float p;
        float increment;
        float phaseAfter100;
    };
    const Case cases[] = {
        { 0.0f, 0.001f, 0.1f },
        { 1.0f, 0.001f, 0.8f },
        { -1.0f, 0.001f, 0.0125f },
        { 1.0f, 0.2f, 0.0f },  // 8 x 0.2 is held to 0.5: the cycle starts every other sample
    };
    for (const auto& c : cases)
    {
        Player player(rampTable(), false);
        const std::vector<float> pitch(100, c.p);
        const auto out = player.block(100, c.increment, pitch.data());
        EXPECT_NEAR(player.oscillator.getPhase(), c.phaseAfter100, 1e-5f) << "p = " << c.p;
        EXPECT_NEAR(out[99], c.phaseAfter100, 1e-3f) << "p = " << c.p; // the ramp reads back its phase
    }
}

// Cycle starts go to the sync list with the fraction of the sample that had passed the wrap;
// the first sample after a note start reads one step into the cycle.
TEST(WaveTableOscillator, ReportsCycleStartsWithTheirFractionAndAtMost48PerBlock)
{
    Player player(rampTable(), false);
    player.oscillator.resetForNoteStart();

    // Three steps of 1/2.75 land 0.25 of a step past the wrap, in sample 2.
    SyncData sync;
    const auto out = player.block(4, 1.0f / 2.75f, nullptr, &sync);
    EXPECT_NEAR(out[0], 1.0f / 2.75f, 1e-4f);
    ASSERT_EQ(sync.count, 1);
    EXPECT_EQ(sync.points[0].sampleIndex, 2);
    EXPECT_NEAR(sync.points[0].fraction, 0.25f, 1e-4f);

    // 128 cycle starts in a block of 256; the list keeps the first 48.
    SyncData full;
    player.block(256, 0.5f, nullptr, &full);
    EXPECT_EQ(full.count, SyncData::capacity);
    EXPECT_EQ(full.points[47].sampleIndex, 2 * 47 + 1);

    // Without a list nothing is reported, and the phase runs on all the same.
    const float before = player.oscillator.getPhase();
    player.block(3, 0.25f);
    EXPECT_NEAR(player.oscillator.getPhase(), std::fmod(before + 0.75f, 1.0f), 1e-6f);
}

// When the position's modulation stops, the position glides from where the modulation left it
// to the fixed position over the following blocks, then stays there.
TEST(WaveTableOscillator, PositionGlidesBackAfterItsModulationStops)
{
    Player player(positionTable(256), true);
    player.controls.position = 0.2f; // fixed at frame 51
    const std::vector<float> modulation(256, 0.4f); // moved to 0.6: frame 153
    for (int block = 0; block < 60; ++block)
    {
        player.controls.positionModulation = modulation.data();
        player.block(256, 0.01f);
    }
    EXPECT_EQ(player.oscillator.getGlideBlocks(), WaveTableOscillator::kGlideBlocks);
    EXPECT_NEAR(player.oscillator.getSmoothedPosition(), 153.0f, 0.01f);

    player.controls.positionModulation = nullptr;
    std::vector<float> glide;
    for (int block = 0; block < 255; ++block)
    {
        const auto out = player.block(256, 0.01f);
        glide.insert(glide.end(), out.begin(), out.end());
    }
    EXPECT_GT(glide.front(), 152.0f); // no jump at the end of the modulation
    float steepest = 0.0f;
    for (size_t i = 1; i < glide.size(); ++i)
    {
        EXPECT_LE(glide[i], glide[i - 1] + 1e-4f) << i;
        steepest = std::max(steepest, glide[i - 1] - glide[i]);
    }
    EXPECT_LT(steepest, 0.2f); // frames per sample: a glide, not a step
    EXPECT_NEAR(glide.back(), 51.0f, 0.01f);
    EXPECT_EQ(player.oscillator.getGlideBlocks(), 1);

    const auto settled = player.block(8, 0.01f);
    EXPECT_NEAR(settled[0], 51.0f, 1e-4f);
    EXPECT_EQ(player.oscillator.getGlideBlocks(), 1);
}

// A new table, and a new note, start the position where they should instead of gliding there
// from wherever the smoother stood.
TEST(WaveTableOscillator, NewTablesAndNoteStartsSetThePositionSmoother)
{
    Player player(positionTable(256), true);
    player.controls.position = 0.2f;
    const std::vector<float> modulation(256, 0.4f);
    player.controls.positionModulation = modulation.data();
    for (int block = 0; block < 60; ++block)
        player.block(256, 0.01f);

    // An eight-frame table: the smoother starts at frame floor(7 x 0.2) = 1 and glides towards
    // the modulated 0.6 x 7 = 4.2, instead of coming down from frame 153.
    player.slot.install(positionTable(8), true);
    const auto first = player.block(256, 0.01f);
    EXPECT_NEAR(first[0], 1.0f, 0.01f);
    EXPECT_GT(first[255], 1.0f);
    EXPECT_LT(first[255], 4.2f);

    // A note start: phase 0, the smoother at the frame played last.
    for (int block = 0; block < 60; ++block)
        player.block(256, 0.01f);
    player.oscillator.resetForNoteStart();
    EXPECT_EQ(player.oscillator.getPhase(), 0.0f);
    EXPECT_EQ(player.oscillator.getSmoothedPosition(), static_cast<float>(player.oscillator.getLastFrame()));
    EXPECT_EQ(player.oscillator.getLastFrame(), 4);
}

// The phase-modulation kind and amount reach the reading phase; per-sample amounts are the
// amount plus the matrix's offset, held to 0..1.
TEST(WaveTableOscillator, PhaseModulationBendsTheReadingPhase)
{
    struct Case
    {
        PhaseModulation kind;
        float amount;
        float offset; // per-sample matrix offset; NaN for none
        float phase;
        float expected;
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { PhaseModulation::Off, 1.0f, none, 0.3f, 0.3f },
        { PhaseModulation::TriangleFold, 0.0f, none, 0.3f, 0.3f },
        { PhaseModulation::TriangleFold, 1.0f, none, 0.3f, 0.4f }, // 2.4, folded
        { PhaseModulation::TriangleFold, 0.5f, 0.8f, 0.3f, 0.4f }, // 1.3 held to 1
        { PhaseModulation::Pwm, 1.0f, none, 0.1f, 0.8f },
        { PhaseModulation::Pwm, 1.0f, none, 0.2f, 0.0f },
        { PhaseModulation::Pwm, 0.9f, -1.5f, 0.2f, 0.2f }, // amount held to 0
    };
    for (const auto& c : cases)
    {
        Player player(rampTable(), false);
        player.oscillator.resetForNoteStart();
        player.controls.phaseModulation = c.kind;
        player.controls.phaseModAmount = c.amount;
        const std::vector<float> offsets(1, c.offset);
        if (!std::isnan(c.offset))
            player.controls.phaseModAmountModulation = offsets.data();
        const auto out = player.block(1, c.phase);
        EXPECT_NEAR(out[0], c.expected, 1e-3f) << static_cast<int>(c.kind) << " at " << c.amount;
        EXPECT_NEAR(player.oscillator.getPhase(), c.phase, 1e-7f); // the running phase is left alone
    }
}

// Without a table the oscillator renders nothing and stands still; switching sources drops the
// old source's table and takes the new one's at the next block. Nothing allocates.
TEST(WaveTableOscillator, SilentWithoutATableAndFollowsItsSource)
{
    WaveTableSlot empty, full;
    full.install(rampTable(), false);
    WaveTableOscillator oscillator;
    oscillator.setVoiceRate(kVoiceRate);
    std::vector<float> out(64, 7.0f);
    const WaveTableControls controls;

    const ScopedAllocationCounter allocations;
    EXPECT_FALSE(oscillator.calculateBlock(64, out.data(), 0.01f, nullptr, nullptr, controls)); // no source
    oscillator.setSource(&empty);
    EXPECT_FALSE(oscillator.calculateBlock(64, out.data(), 0.01f, nullptr, nullptr, controls));
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(oscillator.getPhase(), 0.0f);

    oscillator.setSource(&full);
    EXPECT_TRUE(oscillator.calculateBlock(64, out.data(), 0.01f, nullptr, nullptr, controls));
    EXPECT_NEAR(out[63], 0.64f, 1e-4f);
    oscillator.setSource(&empty);
    EXPECT_EQ(oscillator.getHeldTable().table, nullptr);
    EXPECT_FALSE(oscillator.calculateBlock(64, out.data(), 0.01f, nullptr, nullptr, controls));
    EXPECT_EQ(allocations.count(), 0);
}

// Every instruction set's lanes read what the scalar kernel reads, at odd phases and positions
// too: 1, just below 1, NaN, negative, beyond the last frame. Nothing is read outside the table
// (the sanitizer build would stop here).
TEST(WaveTableOscillator, LanesReadWhatTheScalarKernelReads)
{
    constexpr int frames = 7;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const auto table = tableOf(frames, [&](int, int, int) { return uniform(random); });

    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> phases { 0.0f, 1.0f, 0.99999994f, nan, -0.25f, 0.5f, 1.5f, 2047.5f / 2048.0f };
    std::vector<float> positions { 0.0f, 6.0f, 5.9999995f, nan, -3.0f, 9.0f, 2.5f, 3.25f };
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    while (phases.size() < 203) // a tail that fills no batch
    {
        phases.push_back(unit(random));
        positions.push_back(unit(random) * (frames - 1));
    }
    const int n = static_cast<int>(phases.size());

    for (int variant = 0; variant < 4; ++variant)
    {
        WaveTableRead job;
        job.table = table->level(0, 3);
        job.phases = phases.data();
        job.n = n;
        job.lastFrame = frames - 1;
        job.blend = (variant & 1) != 0;
        if (variant & 2)
            job.positions = positions.data();
        else
        {
            job.firstFrame = 2;
            job.secondFrame = 3;
            job.weight = job.blend ? 0.375f : 0.0f;
        }

        std::vector<float> expected(static_cast<size_t>(n));
        job.out = expected.data();
        wavetable::readBlockFor<float>(job);
        for (float value : expected)
            ASSERT_TRUE(std::isfinite(value) && std::abs(value) <= 1.0f);

        const auto widest = dsp::simd::supportedInstructionSet();
        for (auto set : { dsp::simd::InstructionSet::Sse2, dsp::simd::InstructionSet::Avx2, dsp::simd::InstructionSet::Avx512 })
        {
            if (static_cast<int>(set) > static_cast<int>(widest))
                continue;
            const dsp::simd::ScopedInstructionSetLimit limit(set);
            std::vector<float> lanes(static_cast<size_t>(n), 99.0f);
            job.out = lanes.data();
            wavetable::readBlock(job);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(lanes[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1e-6f)
                    << dsp::simd::nameOf(set) << ", variant " << variant << ", sample " << i;
        }
    }
}

// The phases of a block are formed in runs from the phase at each run's start; they must stay
// those of one addition per sample (the form they replaced) up to rounding, with every cycle
// start, and so every sync point, at the same sample.
TEST(WaveTableOscillator, PhasesInRunsFollowOneAdditionPerSample)
{
    struct Case
    {
        float increment;
        float pitch; // the matrix's pitch offset on every sample (0: none)
        int blockLength;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 256 },      // standing still
        { 1e-4f, 0.0f, 256 },     // a low note: runs of eight with no wrap for many blocks
        { 0.0023f, 0.0f, 256 },   // A4 at the voice rate
        { 0.0023f, 0.0f, 251 },   // a block that ends inside a run
        { 0.13f, 0.0f, 256 },     // a wrap in nearly every run
        { 0.5f, 0.0f, 256 },      // the largest step: a wrap every other sample
        { 0.0023f, 0.2f, 256 },   // per-sample steps, bent upwards
        { 0.0023f, -0.35f, 243 }, // ... and downwards, in an odd block
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "increment " << c.increment << ", pitch " << c.pitch << ", n " << c.blockLength);
        Player player(rampTable(), false);
        std::vector<float> pitch(256, c.pitch);
        std::vector<float> steps(256, 0.0f);
        float reference = 0.0f;
        for (int block = 0; block < 40; ++block)
        {
            const int n = c.blockLength;
            SyncData syncs;
            const float* modulation = c.pitch != 0.0f ? pitch.data() : nullptr;
            const std::vector<float> out = player.block(n, c.increment, modulation, &syncs);

            dsp::scaledIncrements(steps.data(), n, c.increment, modulation, nullptr, nullptr, WaveTableOscillator::kMaxIncrement);
            std::vector<SyncData::SyncPoint> expectedSyncs;
            for (int j = 0; j < n; ++j)
            {
                const float step = steps[static_cast<size_t>(j)];
                if (osc::advancePhase(reference, step) && expectedSyncs.size() < SyncData::capacity)
                    expectedSyncs.push_back({ j, reference / step });
                // The ramp table reads back its phase, but for the last sample's interpolation
                // towards the cycle's start.
                if (reference < 2047.0f / 2048.0f)
                    ASSERT_NEAR(out[static_cast<size_t>(j)], reference, 2e-5f) << "block " << block << ", sample " << j;
            }
            ASSERT_NEAR(player.oscillator.getPhase(), reference, 2e-5f) << "block " << block;
            ASSERT_EQ(static_cast<size_t>(syncs.end() - syncs.begin()), expectedSyncs.size()) << "block " << block;
            for (size_t k = 0; k < expectedSyncs.size(); ++k)
            {
                const SyncData::SyncPoint& got = syncs.begin()[k];
                EXPECT_EQ(got.sampleIndex, expectedSyncs[k].sampleIndex) << "block " << block;
                const float step = steps[static_cast<size_t>(got.sampleIndex)];
                EXPECT_NEAR(got.fraction * step, expectedSyncs[k].fraction * step, 2e-5f) << "block " << block;
            }
            // Both go on from the same phase, so that rounding cannot add up over the blocks.
            reference = player.oscillator.getPhase();
        }
    }
}

// The position smoother runs its two stages a batch of lanes at a time. It must follow the recursion it
// replaced, for any targets, on and off the frames' grid, over many blocks. The old form,
// sample by sample in single precision, rounds at every sample: near its target a step below
// half a unit in the last place vanishes, so it stops up to about 1e-2 of a frame short of a
// target near the last frame. Both are held to the recursion computed in double precision: the
// lanes within 5e-3 of a frame (2e-5 of the table; they come within 4e-3 on SSE2, 1.5e-3 with
// fused multiply-adds), the old form within its own 1.3e-2.
TEST(WaveTableOscillator, PositionSmootherInRunsFollowsTheRecursion)
{
    const float keep = 1.0f - WaveTableOscillator::smoothingCoefficient(kVoiceRate);
    const float c = 1.0f - keep;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> anywhere(0.0f, 255.0f);
    const std::function<float(int)> targets[] = {
        [](int) { return 0.0f; },
        [](int) { return 255.0f; },                                             // a jump to the last frame
        [](int i) { return i < 300 ? 10.0f : 200.0f; },                         // a step inside a block
        [](int i) { return 0.3f * static_cast<float>(i % 700); },               // ramps up, drops
        [&](int) { return anywhere(random); },                                  // noise
        [](int i) { return 127.5f + 127.5f * std::sin(0.001f * static_cast<float>(i)); }, // a slow sweep
    };
    const auto widest = dsp::simd::supportedInstructionSet();
    for (auto set : { dsp::simd::InstructionSet::Sse2, dsp::simd::InstructionSet::Avx2, dsp::simd::InstructionSet::Avx512 })
    {
        if (set > widest)
            continue;
        const dsp::simd::ScopedInstructionSetLimit limit(set);
        for (size_t t = 0; t < std::size(targets); ++t)
            for (int n : { 256, 251, 7 })
            {
                SCOPED_TRACE(testing::Message() << dsp::simd::nameOf(set) << ", targets " << t << ", n " << n);
                float first = 51.0f, second = 51.0f, oldFirst = 51.0f, oldSecond = 51.0f;
                double exactFirst = 51.0, exactSecond = 51.0;
                std::vector<float> block(static_cast<size_t>(n));
                int i = 0;
                for (int b = 0; b < 60; ++b)
                {
                    for (int j = 0; j < n; ++j)
                        block[static_cast<size_t>(j)] = targets[t](i + j);
                    std::vector<float> old = block;
                    std::vector<double> exact(block.begin(), block.end());
                    for (float& value : old)
                        value = wavetable::smoothPosition(oldFirst, oldSecond, value, c, keep);
                    for (double& value : exact)
                        value = wavetable::smoothPosition(exactFirst, exactSecond, value, static_cast<double>(c), static_cast<double>(keep));
                    wavetable::smoothPositions(block.data(), n, first, second, c, keep);
                    for (size_t j = 0; j < block.size(); ++j)
                    {
                        ASSERT_NEAR(block[j], exact[j], 5e-3) << "block " << b << ", sample " << j;
                        ASSERT_NEAR(old[j], exact[j], 2e-2) << "block " << b << ", sample " << j;
                    }
                    i += n;
                }
            }
    }

    // Held at a target for long, the runs come to rest on it, to within rounding.
    float first = 0.0f, second = 0.0f;
    std::vector<float> held(256, 153.0f);
    for (int b = 0; b < 400; ++b)
    {
        std::fill(held.begin(), held.end(), 153.0f);
        wavetable::smoothPositions(held.data(), 256, first, second, c, keep);
    }
    EXPECT_NEAR(held.back(), 153.0f, 1e-3f);
    EXPECT_NEAR(second, 153.0f, 1e-3f);
    EXPECT_NEAR(first, 153.0f, 1e-3f);
}
