/*
 * Checks the classic oscillator's raw waveforms and the corrections it registers in its MinBlep
 * pool, for each shape, start phase, pulse width, sync input and sync output. Voice pairs an
 * oscillator with its own pool. takeEvents reads the pool's pending slots back as events with
 * their sample in the run and their sub-sample fraction, then clears them, so the outputs compared
 * here are uncorrected. runFree drives the no-sync loop in 250-sample blocks so that wraps fall at
 * varying places within a block.
 */
#include "dsp/simd/InstructionSet.h"
#include "oscillators/ClassicOscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using Shape = ClassicOscillator::Shape;
// The four shapes looped over by the tests that must hold for every one of them.
constexpr Shape kAllShapes[] = { ClassicOscillator::Sine, ClassicOscillator::Triangle, ClassicOscillator::Saw, ClassicOscillator::Square };

// An oscillator with its own pool, reset at a start phase.
struct Voice
{
    MinBlep pool;
    ClassicOscillator oscillator { pool };

    Voice(int shape, double startPhase, float increment = 0.01f)
    {
        oscillator.setShape(shape);
        oscillator.reset(startPhase, increment);
    }
};

struct Event
{
    // Sample in the whole run, not in the block the event was found in.
    long sample;
    float amplitude;
    bool isStep;
    // Position inside the sample, 0 to 1, rebuilt from the pool's row and row weight.
    float fraction;
};

// Pending events of a pool that has not been applied yet, with their sample in the run.
std::vector<Event> takeEvents(MinBlep& pool, long blockStart)
{
    std::vector<Event> events;
    for (int i = 0; i < MinBlep::kNumSlots; ++i)
    {
        const auto& s = pool.getState(i);
        if (s.active)
            events.push_back({ blockStart - s.position, s.amplitude, s.isStep, (static_cast<float>(s.row) + s.rowWeight) / 256.0f });
    }
    // Clearing drops the events unapplied, so the next block's output and events stay those of the
    // oscillator alone.
    pool.clear();
    return events;
}

// Runs the no-sync loop over the samples in blocks of 250, collecting output and events.
std::vector<float> runFree(Voice& voice, int numSamples, float increment, std::vector<Event>* events = nullptr)
{
    std::vector<float> out(static_cast<size_t>(numSamples));
    // 250 is not a multiple of the 100-sample cycle most tests use, so wraps land at several
    // offsets within a block, including on a block's first sample at 500.
    for (int start = 0; start < numSamples; start += 250)
    {
        voice.oscillator.runNoSyncLoop(std::min(250, numSamples - start), out.data() + start, increment);
        auto blockEvents = takeEvents(voice.pool, start);
        if (events != nullptr)
            events->insert(events->end(), blockEvents.begin(), blockEvents.end());
    }
    return out;
}
} // namespace

TEST(ClassicOscillator, SawFromPhaseZeroRampsUpAndStepsDownOncePerCycle)
{
    Voice voice(ClassicOscillator::Saw, 0.0);
    std::vector<Event> events;
    const auto out = runFree(voice, 1000, 0.01f, &events);

    // The phase advances before each sample is written, so the first sample is already 2 × 0.01 −
    // 1.
    EXPECT_NEAR(out[0], -0.98f, 1e-6f);
    EXPECT_NEAR(out[1], -0.96f, 1e-6f);
    EXPECT_NEAR(out[98], 0.98f, 1e-5f);

    ASSERT_EQ(events.size(), 9u);
    for (size_t k = 0; k < events.size(); ++k)
    {
        // Wraps land on samples 100 to 900; the one due on sample 1000 is past the run, hence nine
        // steps, each −2 from the top of the ramp to its bottom.
        EXPECT_EQ(events[k].sample, 100 * static_cast<long>(k + 1));
        EXPECT_EQ(events[k].amplitude, -2.0f);
        EXPECT_TRUE(events[k].isStep);
    }
}

TEST(ClassicOscillator, NoteStartPutsEachShapeAtItsStartPhase)
{
    constexpr float inc = 0.01f;
    // Triangle values trace a wave a quarter cycle ahead of the phase: 4q − 1 rising for q below
    // 0.5, then −4(q − 0.5) + 1; from 0.33 with inc 0.01, q = 0.59 gives 0.64. The sine's first
    // sample is its value at the start phase itself, 0 at 1 and 1 at 0.25, while saw and triangle
    // have already advanced one increment.
    const struct
    {
        Shape shape;
        double startPhase;
        float firstSample;
        float stepAtFirstSample; // 0: none
    } cases[] = {
        // A master voice starts at 1: a cycle start for every shape.
        { ClassicOscillator::Saw, 1.0, -1.0f + 2.0f * inc, -2.0f },
        { ClassicOscillator::Square, 1.0, 1.0f, 2.0f },
        { ClassicOscillator::Sine, 1.0, 0.0f, 0.0f },
        { ClassicOscillator::Triangle, 1.0, 4.0f * inc, 0.0f },
        // Unison slaves start inside the cycle.
        { ClassicOscillator::Saw, 0.33, 2.0f * (0.33f + inc) - 1.0f, 0.0f },
        { ClassicOscillator::Square, 0.6, -1.0f, 0.0f },
        { ClassicOscillator::Sine, 0.25, 1.0f, 0.0f },
        { ClassicOscillator::Triangle, 0.33, -4.0f * (0.58f + inc - 0.5f) + 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << ClassicOscillator::getShapeName(c.shape) << " from " << c.startPhase);
        Voice voice(c.shape, c.startPhase, inc);
        std::vector<float> out(4);
        voice.oscillator.runNoSyncLoop(4, out.data(), inc);
        EXPECT_NEAR(out[0], c.firstSample, 1e-5f);
        // A first sample of 0 or 4 × inc could sit on a falling slope too; the second sample
        // settles the direction.
        if ((c.shape == ClassicOscillator::Sine || c.shape == ClassicOscillator::Triangle) && c.startPhase == 1.0)
        {
            EXPECT_GT(out[1], out[0]) << "starts rising";
        }

        const auto events = takeEvents(voice.pool, 0);
        // Zero means the start registers no correction at all; otherwise exactly one, on sample 0,
        // of the listed jump.
        if (c.stepAtFirstSample == 0.0f)
        {
            EXPECT_TRUE(events.empty());
        }
        else
        {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].sample, 0);
            EXPECT_EQ(events[0].amplitude, c.stepAtFirstSample);
        }
    }
}

TEST(ClassicOscillator, SquareIsHighForThePulseWidthWithEdgesInsideTheirSample)
{
    Voice voice(ClassicOscillator::Square, 0.0);
    voice.oscillator.setPulseWidth(0.25f, nullptr);
    std::vector<Event> events;
    const auto out = runFree(voice, 1000, 0.01f, &events);

    // Width 0.25 at 100 samples per cycle keeps 25 high samples in each of the ten cycles.
    EXPECT_EQ(std::count(out.begin(), out.end(), 1.0f), 250);
    int falling = 0;
    for (const auto& e : events)
    {
        EXPECT_GE(e.fraction, 0.0f);
        EXPECT_LT(e.fraction, 1.0f);
        if (e.amplitude == -2.0f)
            ++falling;
    }
    // One falling edge per cycle, at phases 0.25, 1.25, … 9.25, all within the 1000 samples.
    EXPECT_EQ(falling, 10);
}

TEST(ClassicOscillator, PulseWidthModulationAddsHalfAndIsClamped)
{
    const struct
    {
        float width;
        float modulation;
        int lowSamplesPerCycle;
    } cases[] = {
        { 0.75f, 1.0f, 1 }, // clamped to 1: low for one sample per cycle
        { 0.25f, -1.0f, 99 }, // clamped to 0: high only on the wrapping sample
        { 0.5f, 0.5f, 25 },
        { 0.5f, 0.0f, 50 },
    };
    // The width used is width + 0.5 × modulation, clamped to 0..1: 0.5 + 0.5 × 0.5 = 0.75 leaves
    // 25 of the 100 samples low.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " + 0.5 x " << c.modulation);
        Voice voice(ClassicOscillator::Square, 0.0);
        // One value per sample of a 250-sample runFree block; the same constant buffer serves each
        // block.
        const std::vector<float> modulation(250, c.modulation);
        voice.oscillator.setPulseWidth(c.width, modulation.data());
        const auto out = runFree(voice, 1000, 0.01f);
        // Whole cycles only: the wraps fall on samples 100, 200, ...
        EXPECT_EQ(std::count(out.begin() + 100, out.begin() + 900, -1.0f), 8 * c.lowSamplesPerCycle);
    }
}

TEST(ClassicOscillator, TriangleRegistersTwoOpposedSlopeCorrectionsPerCycle)
{
    constexpr float inc = 0.01f;
    Voice voice(ClassicOscillator::Triangle, 1.0);
    std::vector<Event> events;
    const auto out = runFree(voice, 1000, inc, &events);

    // Ten cycles with two corners each: first the top one turning the slope down (negative), then
    // the bottom one turning it up, since phase 1 starts the triangle rising.
    ASSERT_EQ(events.size(), 20u);
    for (size_t k = 0; k < events.size(); ++k)
    {
        EXPECT_FALSE(events[k].isStep);
        EXPECT_FLOAT_EQ(events[k].amplitude, (k % 2 == 0 ? -1.0f : 1.0f) * ClassicOscillator::kCornerScale * inc);
    }
    // Peaks fall between samples, so the nearest sample can miss ±1 by up to half a sample's rise,
    // 2 × inc.
    EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 1.0f, 2 * inc);
    EXPECT_NEAR(*std::min_element(out.begin(), out.end()), -1.0f, 2 * inc);
}

TEST(ClassicOscillator, SyncInWithoutPointsRendersExactlyTheNoSyncBlock)
{
    SyncData empty;
    std::vector<float> increments(256);
    // Rising increments make the per-sample loops differ from a fixed rate, so a path that ignored
    // the array would show.
    for (size_t i = 0; i < increments.size(); ++i)
        increments[i] = 0.013f + 0.00001f * static_cast<float>(i);

    for (Shape shape : kAllShapes)
        for (const SyncData* points : { static_cast<const SyncData*>(nullptr), static_cast<const SyncData*>(&empty) })
            for (bool perSample : { false, true })
            {
                SCOPED_TRACE(testing::Message() << ClassicOscillator::getShapeName(shape) << (points ? " empty list" : " no list") << (perSample ? " per sample" : " fixed"));
                // Both start from the same phase, so any difference comes from the sync-in path
                // alone.
                Voice synced(shape, 0.3), free(shape, 0.3);
                for (int block = 0; block < 3; ++block)
                {
                    std::vector<float> a(256), b(256);
                    // Requested on both alike, so neither voice differs by a sine recompute the
                    // other did not make.
                    synced.oscillator.requestSineRecompute();
                    free.oscillator.requestSineRecompute();
                    if (perSample)
                    {
                        synced.oscillator.runSyncInLoopWithTuneMod(256, a.data(), increments.data(), points);
                        free.oscillator.runLoopWithTuneMod(256, b.data(), increments.data());
                    }
                    else
                    {
                        synced.oscillator.runSyncInLoop(256, a.data(), 0.013f, points);
                        free.oscillator.runNoSyncLoop(256, b.data(), 0.013f);
                    }
                    // The corrections are applied, not cleared, so taps carried across blocks must
                    // match too, and the comparison is exact.
                    synced.pool.applyToBlock(a.data(), 256);
                    free.pool.applyToBlock(b.data(), 256);
                    ASSERT_EQ(a, b) << "block " << block;
                }
            }
}

TEST(ClassicOscillator, RestartMeasuresTheJumpAtTheSyncInstant)
{
    constexpr float inc = 0.01f;
    // Two points on sample 10: the second is skipped and does not hold up the one on 20.
    SyncData points;
    points.add(10, 0.25f);
    points.add(10, 0.5f);
    points.add(20, 0.1f);

    // The saw from 0.5 reaches 0.6 after ten samples and 0.6075 at 0.75 of sample 10, where it
    // reads 0.215. Restarting to −1 is a jump of −1.215 = −2 × 0.6075, and the quarter sample left
    // gives phase 0.0025. The triangle and square trace the same way: after a restart the triangle
    // resumes from −1 and the square from +1.
    const struct
    {
        Shape shape;
        double startPhase;
        float firstJump; // the old waveform run on to 0.75 of sample 10, against its restart value
        float valueAtTen;
    } cases[] = {
        { ClassicOscillator::Saw, 0.5, -2.0f * 0.6075f, 2.0f * 0.0025f - 1.0f },
        { ClassicOscillator::Triangle, 0.25, -1.0f - (-4.0f * 0.1075f + 1.0f), 4.0f * 0.0025f - 1.0f },
        { ClassicOscillator::Square, 0.6, 2.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(ClassicOscillator::getShapeName(c.shape));
        Voice voice(c.shape, c.startPhase, inc);
        std::vector<float> out(40);
        voice.oscillator.runSyncInLoop(40, out.data(), inc, &points);
        EXPECT_NEAR(out[10], c.valueAtTen, 1e-5f);

        const auto events = takeEvents(voice.pool, 0);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].sample, 10);
        EXPECT_NEAR(events[0].amplitude, c.firstJump, 1e-5f);
        // The event's fraction is the point's fraction, the part of sample 10 left after the
        // restart.
        EXPECT_NEAR(events[0].fraction, 0.25f, 1e-6f);
        // After the restart on sample 20 at fraction 0.1, samples 21 to 39 add 19 more increments.
        EXPECT_NEAR(voice.oscillator.getPhase(), 0.1 * inc + 19 * inc, 1e-6) << "restarted again on sample 20";
    }
}

TEST(ClassicOscillator, SyncedTriangleTurningRisingAtARestartBalancesItsCorners)
{
    // Restarts every 35 samples at 0.02 cycles per sample: each lands on a falling slope.
    constexpr float inc = 0.02f;
    constexpr int blocks = 40;
    auto restartsOfBlock = [] {
        SyncData points;
        // Points on 3, 38, … 248 make eight restarts per block; none carry over, so the gap across
        // a block boundary is 11 samples.
        for (int i = 3; i < 256; i += 35)
            points.add(i, 0.3f);
        return points;
    };

    Voice counted(ClassicOscillator::Triangle, 0.0, inc);
    // Sums every slope correction over the 40 blocks: matched corners cancel pairwise, leaving at
    // most one corner's worth.
    float slopeSum = 0.0f;
    int corners = 0;
    for (int block = 0; block < blocks; ++block)
    {
        std::vector<float> out(256);
        const auto points = restartsOfBlock();
        counted.oscillator.runSyncInLoop(256, out.data(), inc, &points);
        for (const auto& event : takeEvents(counted.pool, 256L * block))
            if (!event.isStep)
            {
                slopeSum += event.amplitude;
                ++corners;
            }
    }
    ASSERT_GE(corners, 7 * blocks); // a falling corner for each restart at least
    // What turns down must turn up again, at a restart too: an unmatched corner leaves its
    // slope correction's offset behind, and at high sync rates those pile up past full scale.
    EXPECT_LE(std::abs(slopeSum), ClassicOscillator::kCornerScale * inc * 1.01f);
}

TEST(ClassicOscillator, SourceReportsAtMost48CycleStartsInOrder)
{
    // At 0.3 cycles per sample, 256 samples hold about 77 cycle starts, more than the list takes,
    // so it must fill exactly to capacity. At most one wrap per sample keeps the indices strictly
    // increasing.
    const std::vector<float> increments(256, 0.3f);
    for (Shape shape : kAllShapes)
        for (bool perSample : { false, true })
        {
            SCOPED_TRACE(testing::Message() << ClassicOscillator::getShapeName(shape) << (perSample ? " per sample" : " fixed"));
            Voice voice(shape, 0.0);
            SyncData list;
            // The oscillator writes its cycle starts into this list during the sync-out loops.
            voice.oscillator.setSyncOutput(&list);
            std::vector<float> out(256);
            if (perSample)
                voice.oscillator.runSyncOutLoopWithTuneMod(256, out.data(), increments.data());
            else
                voice.oscillator.runSyncOutLoop(256, out.data(), 0.3f);

            EXPECT_EQ(list.count, SyncData::capacity);
            for (int k = 0; k < list.count; ++k)
            {
                const auto& point = list.points[static_cast<size_t>(k)];
                EXPECT_GE(point.fraction, 0.0f);
                EXPECT_LT(point.fraction, 1.0f);
                if (k > 0)
                {
                    EXPECT_GT(point.sampleIndex, list.points[static_cast<size_t>(k - 1)].sampleIndex);
                }
            }
        }
}

TEST(ClassicOscillator, SineSourceReportsItsOwnCycleStarts)
{
    Voice voice(ClassicOscillator::Sine, 1.0, 0.01f);
    SyncData list;
    voice.oscillator.setSyncOutput(&list);
    std::vector<float> out(256);
    voice.oscillator.runSyncOutLoop(256, out.data(), 0.01f);

    // At 0.01 cycles per sample, 256 samples cover about 2.6 cycles from the start at phase 1.
    ASSERT_EQ(list.count, 2);
    for (const auto& point : list)
        EXPECT_LE(out[static_cast<size_t>(point.sampleIndex) - 1], 0.0f) << "a cycle starts where the sine crosses zero upwards";
}

TEST(ClassicOscillator, SineKeepsItsAmplitudeUnderPerSampleFrequencyChanges)
{
    // Any tangent keeps the rotation on the unit circle.
    SineOscillator<double> sine;
    // A fixed seed gives the same ten million tangents in every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> tangent(0.0, 1.5);
    for (int i = 0; i < 10'000'000; ++i)
    {
        sine.setHalfStepTangent(tangent(random));
        sine.next();
    }
    // Ten million rotations would show any radius change per step as accumulated drift; 1e-9
    // bounds it.
    EXPECT_NEAR(sine.getX() * sine.getX() + sine.getY() * sine.getY(), 1.0, 1e-9);

    // Ten seconds of vibrato at the oscillator rate: the peaks stay at 1.
    Voice voice(ClassicOscillator::Sine, 1.0, 0.0023f);
    std::vector<float> increments(256), out(256);
    float peak = 0.0f;
    // Ten seconds at 192000 samples per second is 7500 blocks of 256.
    constexpr int blocks = 10 * 192000 / 256;
    for (int block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < 256; ++i)
            increments[static_cast<size_t>(i)] = 0.0023f * (1.0f + 0.05f * std::sin(0.0001f * static_cast<float>(block * 256 + i)));
        voice.oscillator.runLoopWithTuneMod(256, out.data(), increments.data());
        // Only the last eight blocks, 2048 samples or about 4.7 cycles, count, so the peak is the
        // one after ten seconds of changes.
        if (block >= blocks - 8)
            for (float v : out)
                peak = std::max(peak, std::abs(v));
    }
    EXPECT_NEAR(peak, 1.0f, 1e-4f);
}

// Between wraps the saw is written a batch of samples at a time in the lanes of the active
// instruction set. Whatever the set and wherever a wrap falls in a batch, with a fixed or a
// per-sample increment, the saw and its steps must be what stepping sample by sample gives.
TEST(ClassicOscillator, SawRampsInLanesMatchStepping)
{
    for (auto set : { dsp::simd::InstructionSet::Sse2, dsp::simd::InstructionSet::Avx2, dsp::simd::InstructionSet::Avx512 })
    {
        // Sets above what the machine supports are skipped; the scoped limit keeps the oscillator
        // on the chosen set until this iteration ends.
        if (set > dsp::simd::supportedInstructionSet())
            continue;
        const dsp::simd::ScopedInstructionSetLimit limit(set);
        for (bool perSample : { false, true })
            for (float increment : { 0.0137f, 0.125f, 0.3333f, 0.4999f, 0.00029f })
            {
                constexpr int length = 1000, block = 250;
                std::vector<float> increments(length, increment);
                if (perSample)
                    for (int i = 0; i < length; ++i)
                        increments[static_cast<size_t>(i)] = std::min(0.5f, increment * (1.0f + 0.3f * std::sin(0.01f * static_cast<float>(i))));

                Voice voice(ClassicOscillator::Saw, 0.37, increment);
                std::vector<float> out(length);
                std::vector<Event> events;
                for (int start = 0; start < length; start += block)
                {
                    if (perSample)
                        voice.oscillator.runLoopWithTuneMod(block, out.data() + start, increments.data() + start);
                    else
                        voice.oscillator.runNoSyncLoop(block, out.data() + start, increment);
                    auto blockEvents = takeEvents(voice.pool, start);
                    events.insert(events.end(), blockEvents.begin(), blockEvents.end());
                }

                // A reference in double: advance, wrap once past 1, and expect a step on that
                // sample with fraction overshoot ÷ increment. Reaching 1.03 with increment 0.125
                // gives 0.24.
                double p = 0.37;
                size_t step = 0;
                for (long i = 0; i < length; ++i)
                {
                    const float inc = increments[static_cast<size_t>(i)];
                    p += inc;
                    if (p >= 1.0)
                    {
                        p -= 1.0;
                        ASSERT_LT(step, events.size());
                        EXPECT_EQ(events[step].sample, i) << dsp::simd::nameOf(set) << " increment " << increment;
                        // Within one of the pool's 256 rows.
                        EXPECT_NEAR(events[step].fraction, p / inc, 1.0f / 256.0f);
                        ++step;
                    }
                    ASSERT_NEAR(out[static_cast<size_t>(i)], 2.0 * p - 1.0, 1.0e-6)
                        << dsp::simd::nameOf(set) << (perSample ? ", per-sample increments" : "") << ", sample " << i;
                }
                // Every step the oscillator registered must match a wrap of the reference, none
                // left over.
                EXPECT_EQ(step, events.size());
            }
    }
}
