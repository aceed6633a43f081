/*
 * Exercises the AHDSR envelope through a real parameter handler: each test writes the six knobs of
 * one envelope block, restarts or releases the envelope, renders samples and compares them with
 * values traced from the stage timing. A knob value t gives a stage of 8·t³ seconds plus one 44.1
 * kHz sample, which is four samples at the test voice rate, so zero times give four-sample stages.
 * Other tests cover the curve kernel, faster second note-offs, forced silence, aux modulation,
 * partial-buffer writes, and note events queued while another holder has the envelope's lock. The
 * knob text formatters are checked last.
 */
#include "dsp/AHDSREnvelope.h"
#include "dsp/EnvelopeCurve.h"
#include "dsp/EnvelopeTexts.h"
#include "parameters/AudioThread.h"
#include "parameters/EventAggregator.h"
#include "parameters/ParameterHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <future>
#include <memory>
#include <thread>

#include "support/LockHeldElsewhere.h"
#include <vector>

namespace
{
using Stage = AHDSREnvelope::Stage;

// 4 x 44.1 kHz, the voice rate of every test that does not set another host rate.
constexpr int voiceRate = 176400;

// These are knob values as passed to setParam: sustain is a level, curvyness bends the ramps, and
// the other four set stage lengths.
struct Times
{
    double attack = 0, hold = 0, decay = 0, sustain = 0, release = 0, curvyness = 0;
};

class EnvelopeTest : public ::testing::Test
{
protected:
    // Writes all six parameters of envelope block k; block 0 belongs to the fixture's envelope,
    // and the aux test uses block 2 for a second envelope.
    void setTimes(const Times& t, int k = 0)
    {
        parameters.setParam(params::env_attack(k), t.attack);
        parameters.setParam(params::env_hold(k), t.hold);
        parameters.setParam(params::env_decay(k), t.decay);
        parameters.setParam(params::env_sustain(k), t.sustain);
        parameters.setParam(params::env_release(k), t.release);
        parameters.setParam(params::env_curvyness(k), t.curvyness);
    }

    // Sets the times first and then restarts the fixture's envelope from its attack, because every
    // test start needs both.
    void start(const Times& t)
    {
        setTimes(t);
        envelope.reset();
    }

    // Renders in chunks of at most maxBlockSize because prepareSamples clamps a larger request to
    // one block (see RendersOnlyTheSamplesAskedFor); without the split, samples past the first
    // block would never be rendered.
    std::vector<float> render(AHDSREnvelope& env, int total)
    {
        std::vector<float> out;
        while (total > 0)
        {
            const int n = std::min(total, AHDSREnvelope::maxBlockSize);
            env.prepareSamples(n);
            out.insert(out.end(), env.getPreparedSamples(), env.getPreparedSamples() + n);
            total -= n;
        }
        return out;
    }
    std::vector<float> render(int total) { return render(envelope, total); }

    // Samples rendered while the envelope stays in its current stage.
    int samplesInCurrentStage()
    {
        // Counts single samples until the stage changes. The 20 million cap ends the loop for a
        // stage that never ends on its own, such as sustain, and lies far above the longest stage
        // tested (8 s at 176.4 kHz, about 1.4 million samples).
        const Stage stage = envelope.getStage();
        int count = 0;
        while (envelope.getStage() == stage && count < 20'000'000)
        {
            envelope.prepareSamples(1);
            ++count;
        }
        return count;
    }

    // Steps one sample at a time so the envelope stops on the first sample of the wanted stage; a
    // failed ASSERT here returns only from this helper, and the calling test goes on.
    void renderUntil(Stage stage)
    {
        for (int i = 0; i < 20'000'000 && envelope.getStage() != stage; ++i)
            envelope.prepareSamples(1);
        ASSERT_EQ(envelope.getStage(), stage);
    }

    // Each fixture gets its own bus and handler, so parameter values set in one test never reach
    // another.
    std::shared_ptr<EventAggregator> bus = std::make_shared<EventAggregator>("envelope test");
    ParameterHandler parameters { bus };
    AHDSREnvelope envelope { parameters, 0, voiceRate };
};

TEST_F(EnvelopeTest, AllZeroTimesReachTheSustainLevelAfterTwelveSamples)
{
    start({ 0, 0, 0, 0.6, 0, 0 });
    // Three 4-sample stages, every change of stage inside one block.
    const std::vector<float> expected { 0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1, 0.9f, 0.8f, 0.7f, 0.6f, 0.6f, 0.6f, 0.6f };
    // Decay falls from 1 to the sustain of 0.6 in four samples, 0.1 each, so sample 12 is the
    // first to sit at 0.6.
    const std::vector<float> out = render(16);

    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6) << "sample " << i;
    EXPECT_EQ(envelope.getStage(), Stage::sustain);
    EXPECT_TRUE(envelope.isActive());
}

TEST_F(EnvelopeTest, StageLengthIsEightCubedSecondsPlusOne44k1Sample)
{
    struct Case
    {
        const char* name;
        float hostRate;
        Times times;
        Stage stage;
        int expectedSamples;
    };
    // A knob t lasts 8·t³ seconds plus 4 samples: 0.5 gives 176400 + 4 and 1 gives 8 × 176400 + 4.
    // At 48 kHz the voice runs at 192000, so one 44.1 kHz sample is about 4.35 samples and the
    // stage ends on the fifth: 5 alone, 192005 after one second. The cases with curvyness 0.7
    // expect the same lengths, so the curve does not change a stage's duration.
    const Case cases[] = {
        { "attack 0", 44100, { 0, 0, 0, 0.5, 0, 0 }, Stage::attack, 4 },
        { "attack 0.5 is one second and 4 samples", 44100, { 0.5, 0, 0, 0.5, 0, 0 }, Stage::attack, voiceRate + 4 },
        { "attack 1 is eight seconds and 4 samples", 44100, { 1, 0, 0, 0.5, 0, 0 }, Stage::attack, 8 * voiceRate + 4 },
        { "hold 0.5", 44100, { 0, 0.5, 0, 0.5, 0, 0.7 }, Stage::hold, voiceRate + 4 },
        { "decay 0.5", 44100, { 0, 0, 0.5, 0.5, 0, 0.7 }, Stage::decay, voiceRate + 4 },
        { "release 0.5", 44100, { 0, 0, 0, 0.5, 0.5, 0.7 }, Stage::release, voiceRate + 4 },
        { "attack 0 at 48 kHz: 4.35 samples end on the fifth", 48000, { 0, 0, 0, 0.5, 0, 0 }, Stage::attack, 5 },
        { "attack 0.5 at 48 kHz", 48000, { 0.5, 0, 0, 0.5, 0, 0 }, Stage::attack, 192005 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The voice rate is four times the host rate; each case sets it again because the
        // fixture's envelope keeps the rate from the case before.
        envelope.setVoiceRate(c.hostRate * 4.0);
        start(c.times);
        // A release starts only on a note-off, so the envelope is first brought to sustain; the
        // other stages are reached by rendering alone.
        if (c.stage == Stage::release)
        {
            renderUntil(Stage::sustain);
            envelope.release();
        }
        else
        {
            renderUntil(c.stage);
        }
        EXPECT_EQ(samplesInCurrentStage(), c.expectedSamples);
    }
}

TEST_F(EnvelopeTest, CurveKernelBendsFromStraightToFastStart)
{
    // shape(p, e) maps progress p to a level for curvyness e: the ends stay at 0 and 1 for every
    // e, and with e = 0 it is the identity.
    for (const double e : { 0.0, 0.3, 1.0 })
    {
        EXPECT_DOUBLE_EQ(envelope_curve::shape(0.0, e), 0.0);
        EXPECT_DOUBLE_EQ(envelope_curve::shape(1.0, e), 1.0);
        EXPECT_DOUBLE_EQ(envelope_curve::shape(1.5, e), 1.0) << "progress past the end is clamped";
    }
    for (const double p : { 0.1, 0.37, 0.9 })
        EXPECT_DOUBLE_EQ(envelope_curve::shape(p, 0.0), p);
    // Fully curved: half way at a progress of 1 - sqrt(1 - (1 - sqrt(0.5))), about 0.16.
    EXPECT_NEAR(envelope_curve::shape(0.159103584746285, 1.0), 0.5, 1e-9);
    // progressForLevel inverts shape: with e = 1, level 0.5 is reached at the same 0.159 used as
    // the input above.
    EXPECT_NEAR(envelope_curve::progressForLevel(0.5, 1.0), 0.1591, 1e-3);
}

TEST_F(EnvelopeTest, CurvynessShapesAttackAndReleaseAlike)
{
    // attack 0.25 and release 0.25 both last 22050 + 4 samples
    constexpr int length = 22054;
    struct Case
    {
        double curvyness;
        double halfWayFraction;
    };
    // halfWayFraction is where the ramp crosses 0.5, as a share of the stage: 0.5 for a straight
    // line and 0.1591 for full curvyness, as traced in the kernel test above.
    for (const Case c : { Case { 0.0, 0.5 }, Case { 1.0, 0.1591 } })
    {
        SCOPED_TRACE(c.curvyness);
        // With a sustain of 1, the attack ends where the release starts, so both ramps cover 0 to
        // 1 in opposite directions and can share one expected fraction.
        start({ 0.25, 0, 0, 1.0, 0.25, c.curvyness });
        const std::vector<float> attack = render(length);
        const auto attackHalf = std::find_if(attack.begin(), attack.end(), [](float v) { return v >= 0.5f; }) - attack.begin();
        EXPECT_NEAR(static_cast<double>(attackHalf) / length, c.halfWayFraction, 0.002);
        // With no curve the attack is the line k / length, checked every 1000 samples.
        if (c.curvyness == 0.0)
        {
            for (int k = 0; k < length; k += 1000)
                EXPECT_NEAR(attack[static_cast<size_t>(k)], static_cast<double>(k) / length, 1e-5) << "straight ramp at " << k;
        }

        // The four-sample hold and decay pass here, so the release starts from exactly 1.
        renderUntil(Stage::sustain);
        envelope.release();
        const std::vector<float> release = render(length);
        const auto releaseHalf = std::find_if(release.begin(), release.end(), [](float v) { return v <= 0.5f; }) - release.begin();
        EXPECT_NEAR(static_cast<double>(releaseHalf) / length, c.halfWayFraction, 0.002);
    }
}

TEST_F(EnvelopeTest, ReleaseFallsFromTheLevelReached)
{
    // From the sustain level along (1 - shape), then off.
    start({ 0, 0, 0, 0.6, 0, 0 });
    // Sixteen samples take zero times through attack, hold and decay into sustain at 0.6.
    render(16);
    envelope.release();
    const std::vector<float> fromSustain = render(6);
    // A zero release lasts four samples: 0.6 × (1 − k/4) for k = 0..4 gives 0.6, 0.45, 0.3, 0.15
    // and 0, and then the envelope is off.
    const std::vector<float> expected { 0.6f, 0.45f, 0.3f, 0.15f, 0, 0 };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(fromSustain[i], expected[i], 1e-6) << "sample " << i;
    EXPECT_FALSE(envelope.isActive());

    // A note-off in the attack releases from the level reached, not from 1.
    start({ 0.5, 0, 0, 0.8, 0.5, 0.4 });
    // 1000 samples of a one-second attack (knob 0.5) leave the level well under 0.1, so a release
    // from there is easy to tell apart from one that starts at 1.
    const float reached = render(1000).back();
    ASSERT_GT(reached, 0.0f);
    ASSERT_LT(reached, 0.1f);
    envelope.release();
    EXPECT_TRUE(envelope.isReleasing());
    const std::vector<float> fromAttack = render(512);
    // The first release sample is the reached level itself, so the note-off causes no jump.
    EXPECT_FLOAT_EQ(fromAttack.front(), reached);
    EXPECT_FLOAT_EQ(envelope.getCurrentValue(), reached) << "the release keeps its start level";
    EXPECT_LT(fromAttack.back(), fromAttack.front());
    EXPECT_FLOAT_EQ(envelope.getLastReleaseValue(), fromAttack.back());
}

TEST_F(EnvelopeTest, SustainZeroStaysActiveUntilReleased)
{
    start({ 0, 0, 0, 0, 0, 0.5 });
    // Long after the four-sample stages the output is 0, yet the stage is still sustain, so a
    // level of 0 alone does not switch the envelope off.
    const std::vector<float> out = render(10'000);
    EXPECT_EQ(out.back(), 0.0f);
    EXPECT_EQ(envelope.getStage(), Stage::sustain);
    EXPECT_TRUE(envelope.isActive());
}

TEST_F(EnvelopeTest, ReAttackContinuesFromTheReleaseLevel)
{
    start({ 0.1, 0, 0, 0.7, 0.5, 0.6 });
    renderUntil(Stage::sustain);
    envelope.release();
    const float lastReleased = render(5000).back();

    envelope.reAttackIfReleasing();
    EXPECT_EQ(envelope.getStage(), Stage::attack);
    const std::vector<float> attack = render(200);
    // Found by ten halvings: within a few thousandths, far from the 0 a fresh attack starts at.
    EXPECT_NEAR(attack.front(), lastReleased, 0.005);
    EXPECT_GT(attack.back(), attack.front());
    // After starting from the released level, the re-attack goes on into hold like a normal
    // attack.
    renderUntil(Stage::hold);

    struct Case
    {
        const char* name;
        bool releaseFirst;
        Stage expected;
    };
    // A re-attack acts only on a releasing envelope: one in sustain and one already off both keep
    // their stage.
    const Case untouched[] = { { "sustaining", false, Stage::sustain }, { "switched off", true, Stage::off } };
    for (const Case& c : untouched)
    {
        SCOPED_TRACE(c.name);
        start({ 0, 0, 0, 0.7, 0, 0 });
        render(16);
        if (c.releaseFirst)
        {
            envelope.release();
            render(16);
        }
        envelope.reAttackIfReleasing();
        EXPECT_EQ(envelope.getStage(), c.expected);
    }
}

TEST_F(EnvelopeTest, SecondNoteOffAcceleratesTheRelease)
{
    // The boundaries sit at the rates of one-second and half-second stages.
    const double halfSecond = 1.0 / (0.5 * voiceRate);
    struct KernelCase
    {
        double rate;
        double factor;
    };
    // A rate is progress per sample: halfSecond belongs to a half-second stage and 0.5 ×
    // halfSecond to a one-second stage. Rates below the one-second rate are multiplied by 3.75,
    // rates up to the half-second rate by 3.125, and faster rates by 2.5. Each boundary belongs to
    // the faster side.
    const KernelCase kernelCases[] = {
        { 0.25 * halfSecond, 3.75 },
        { 0.4999 * halfSecond, 3.75 },
        { 0.5 * halfSecond, 3.125 },
        { 0.75 * halfSecond, 3.125 },
        { halfSecond, 2.5 },
        { 4.0 * halfSecond, 2.5 },
    };
    for (const KernelCase& c : kernelCases)
        EXPECT_DOUBLE_EQ(envelope_curve::acceleratedReleaseRate(c.rate, voiceRate), c.rate * c.factor) << c.rate / halfSecond;

    struct Case
    {
        const char* name;
        double release;
        double factor;
    };
    // Release knobs 0.6, 0.45 and 0.2 give 8·t³ = 1.728, 0.729 and 0.064 s, one stage in each
    // range of the kernel cases.
    const Case cases[] = {
        { "long, 1.728 s", 0.6, 3.75 },
        { "medium, 0.729 s", 0.45, 3.125 },
        { "short, 0.064 s", 0.2, 2.5 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        start({ 0, 0, 0, 0.5, c.release, 0 });
        render(16);
        envelope.release();
        const double rate = envelope.getReleaseRate();
        // The first note-off uses the plain stage rate; the second one, 100 samples later,
        // multiplies that rate once by the factor of its range.
        EXPECT_DOUBLE_EQ(rate, envelope_curve::stageRate(c.release, voiceRate));
        render(100);
        envelope.release();
        EXPECT_DOUBLE_EQ(envelope.getReleaseRate(), rate * c.factor);
        EXPECT_TRUE(envelope.isReleasing());
    }
}

TEST_F(EnvelopeTest, ReleaseRateSetByTheVoiceShortensTheRunningRelease)
{
    start({ 0, 0, 0, 0.5, 0.5, 0 });
    render(16);
    envelope.release();
    render(1000);
    // A rate of 0.01 per sample covers a whole stage in 100 samples. The release has barely begun
    // after 1000 of its roughly 176 400 samples, so it ends within the next 100.
    envelope.setReleaseRate(0.01);
    EXPECT_EQ(envelope.getReleaseRate(), 0.01);
    render(100);
    EXPECT_FALSE(envelope.isActive());
}

TEST_F(EnvelopeTest, ForceOffSilencesAtOnceUntilTheNextReset)
{
    start({ 0, 0, 0, 0.6, 0.5, 0 });
    render(16);
    envelope.forceOff();
    EXPECT_FALSE(envelope.isActive());
    EXPECT_FALSE(envelope.isReleasing());
    // A forced-off envelope outputs 0 at once, with no release ramp.
    for (const float v : render(256))
        ASSERT_EQ(v, 0.0f);

    envelope.release();
    envelope.reAttackIfReleasing();
    EXPECT_EQ(envelope.getStage(), Stage::off) << "neither a note-off nor a legato note revives it";

    envelope.reset();
    // A reset restarts the attack; with zero times it rises by 0.25 per sample, exactly as on a
    // fresh start.
    EXPECT_EQ(render(2), (std::vector<float> { 0.0f, 0.25f }));
}

TEST_F(EnvelopeTest, ReadsItsOwnParameterBlockWithAuxModulation)
{
    AHDSREnvelope third(parameters, 2, voiceRate);
    // Envelope index 2 reads its parameters from base 30. It gets a sustain of 0.2 while block 0
    // gets 0.6, so reading the wrong block would show.
    EXPECT_EQ(third.getParameterBase(), 30);
    setTimes({ 0, 0, 0, 0.6, 0, 0 }, 0);
    setTimes({ 0, 0, 0, 0.2, 0, 0 }, 2);
    ASSERT_TRUE(parameters.addAuxModulation(0, params::env_sustain(2)));

    struct Case
    {
        double aux;
        float sustain;
    };
    // The first aux source adds to envelope 2's sustain: 0.2 + 0.5 gives 0.7, and 0.2 + 1.0 = 1.2
    // is clamped to 1.
    for (const Case c : { Case { 0.5, 0.7f }, Case { 1.0, 1.0f } })
    {
        parameters.setParam(params::aux1, c.aux);
        // Each case restarts the envelope and reads the sustain after the 16 samples that zero
        // times take to reach it.
        third.reset();
        EXPECT_FLOAT_EQ(render(third, 16).back(), c.sustain) << "aux " << c.aux << ", clamped to 1";
    }
}

TEST_F(EnvelopeTest, RendersOnlyTheSamplesAskedFor)
{
    start({ 0.5, 0, 0, 0.5, 0, 0 });
    std::array<float, 300> buffer;
    buffer.fill(2.0f);
    // Writes 5 samples of the envelope and leaves the rest of the buffer alone, which the 2.0 left
    // at index 5 shows.
    envelope.setEnvelopeToBuffer(buffer.data(), 5);
    EXPECT_EQ(buffer[4], envelope.getPreparedSamples()[4]);
    EXPECT_EQ(buffer[5], 2.0f);

    buffer.fill(2.0f);
    // Multiplies 3 more samples in place; these advance the envelope too.
    envelope.multiplyEnvelopeToBuffer(buffer.data(), 3);
    EXPECT_FLOAT_EQ(buffer[2], 2.0f * envelope.getPreparedSamples()[2]);
    EXPECT_EQ(buffer[3], 2.0f);

    // More than a block is clamped to one block.
    envelope.prepareSamples(1000);
    // The 5 + 3 samples rendered above plus the clamped 256 make 264. The attack ramps from 0 over
    // voiceRate + 4 samples, so the last of them is (264 − 1) / (voiceRate + 4).
    const double progressed = 8 + 256;
    EXPECT_NEAR(envelope.getCurrentValue(), (progressed - 1) / (voiceRate + 4), 1e-7);
}

TEST_F(EnvelopeTest, RenderThreadNeverWaitsForTheLock)
{
    // With this thread counted as the render thread, the envelope must not block on its lock.
    const ScopedAudioThread renderThread;
    start({ 0.5, 0, 0, 0.5, 0.5, 0 });
    const float reached = render(1000).back();

    LockHeldElsewhere editor(envelope.getLock());
    for (const float v : render(64))
        ASSERT_EQ(v, reached) << "a blocked block holds the level";
    envelope.release();
    EXPECT_EQ(envelope.getStage(), Stage::attack) << "the note-off waits in the queue";
    editor.release();

    // Once the lock is free, the next block first carries out the queued note-off and then
    // renders, so its first sample is the release starting at the level that was held.
    EXPECT_FLOAT_EQ(render(1).front(), reached) << "carried out before the next block";
    EXPECT_TRUE(envelope.isReleasing());
}

TEST_F(EnvelopeTest, QueuedNoteEventsKeepTheirOrder)
{
    const ScopedAudioThread renderThread;
    setTimes({ 0, 0, 0, 0.6, 0.5, 0 });
    {
        // All four calls are queued while the lock is held and carried out in order at the next
        // block.
        LockHeldElsewhere editor(envelope.getLock());
        envelope.reset();
        envelope.release();
        envelope.forceOff();
        envelope.reset();
    }
    render(16);
    EXPECT_EQ(envelope.getStage(), Stage::sustain) << "the last reset wins";

    {
        LockHeldElsewhere editor(envelope.getLock());
        envelope.forceOff();
        envelope.reset();
        // A release after a reset acts on the restarted envelope, so the forceOff earlier in the
        // queue does not stop it.
        envelope.release();
    }
    render(1);
    EXPECT_TRUE(envelope.isReleasing());
}

TEST(EnvelopeTexts, KnobTexts)
{
    EXPECT_EQ(envelopeStageTimeText(0.0), "0.000 sec");
    // Times read 8·t³ seconds, so 0.5 gives 1 s and 1 gives 8 s. Curvyness reads as exponential
    // and linear percentages that sum to 100, rounded, so 0.516 becomes 52%.
    EXPECT_EQ(envelopeStageTimeText(0.5), "1.000 sec");
    EXPECT_EQ(envelopeStageTimeText(1.0), "8.000 sec");
    EXPECT_EQ(envelopeCurvynessText(0.3), "30% exponential 70% linear");
    EXPECT_EQ(envelopeCurvynessText(0.516), "52% exponential 48% linear");
    EXPECT_EQ(envelopeCurvynessText(1.0), "100% exponential 0% linear");
}
} // namespace
