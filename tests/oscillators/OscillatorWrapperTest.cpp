/*
 * Checks the oscillator slot wrapper by rendering slots built through SlotFixture and comparing
 * getOutput, and sometimes getSourceCopy, with a plain saw block rendered at an equivalent
 * increment. The cases cover when a silent slot may skip its render, how tune and glide reach the
 * increment, self-sync and cross-slot hard sync through SyncData lists, slots that cannot render,
 * note-start phases, and a render that must not block on the modulation list's lock. A slot that
 * takes part in sync needs setSyncLists before it renders, and each slot is reset with
 * resetForNoteStart before its first block.
 */
#include "SlotFixture.h"
#include "support/LockHeldElsewhere.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace
{
using Mode = OscillatorSyncEnum;

// Copies the first n samples of the slot's output buffer, so n must not exceed the samples the
// last block wrote (256 or 200 in these tests).
std::vector<float> outputOf(const OscillatorWrapper& slot, int n)
{
    return { slot.getOutput(), slot.getOutput() + n };
}

// The first block of a master-voice saw slot at the increment, volume 1.
std::vector<float> firstSawBlock(float increment)
{
    // A fresh fixture per call keeps the reference independent of any parameters the calling test
    // has set.
    SlotFixture fixture;
    auto slot = fixture.makeSlot(0, ClassicOscillator::Saw);
    // Slave -1 starts every slot at phase 1.0 (see the noteStartPhase cases), so the reference and
    // the slot under test start from the same phase.
    slot->resetForNoteStart(-1, increment);
    // No glide offsets and no sync: this free saw block is the baseline that the other tests
    // compare against.
    slot->calculateBlock(256, increment, Mode::NoSync, nullptr);
    return outputOf(*slot, 256);
}
} // namespace

// A slot at volume 0 may skip rendering only when nothing consumes it: not a sync source, not a
// matrix source (the fifth SlotModulation field), and not volume-modulated. isRendered reports
// whether the block was computed.
TEST(OscillatorWrapper, SilentSlotIsSkippedUnlessSomethingListensToIt)
{
    constexpr float inc = 0.01f;
    const auto unscaled = firstSawBlock(inc);
    const std::vector<float> volumeMod(256, 0.25f);

    const struct
    {
        const char* name;
        Mode mode;
        SlotModulation modulation;
        // The value isRendered should report after the silent block.
        bool rendered;
    } cases[] = {
        { "idle", Mode::NoSync, {}, false },
        { "sync source", Mode::SyncOut, {}, true },
        { "matrix source", Mode::NoSync, { nullptr, nullptr, nullptr, nullptr, true }, true },
        { "volume modulated", Mode::NoSync, { nullptr, nullptr, nullptr, volumeMod.data(), false }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SlotFixture fixture;
        SyncData list;
        auto slot = fixture.makeSlot(0, ClassicOscillator::Saw);
        slot->setSyncLists(nullptr, &list);
        slot->resetForNoteStart(-1, inc);
        // Volume 0 is what makes the slot a candidate for skipping at all.
        slot->setVolume(0.0f);
        slot->renderBlock(256, inc, c.mode, nullptr, c.modulation);
        EXPECT_EQ(slot->isRendered(), c.rendered);

        if (!c.rendered)
        {
            // Nothing advanced: the next audible block is the slot's first.
            slot->setVolume(1.0f);
            slot->renderBlock(256, inc, c.mode, nullptr, {});
            EXPECT_EQ(outputOf(*slot, 256), unscaled);
        }
        else if (c.modulation.usedAsSource)
        {
            // A matrix source writes full-level samples to its source copy even though its audible
            // output is zero, so the copy does not depend on the slot's volume.
            EXPECT_EQ(std::vector<float>(slot->getSourceCopy(), slot->getSourceCopy() + 256), unscaled);
            EXPECT_EQ(outputOf(*slot, 256), std::vector<float>(256, 0.0f));
        }
        else if (c.modulation.volume != nullptr)
        {
            // Volume 0 plus a modulation of 0.25 gives a gain of 0.25. The modulation adds to the
            // volume and is not clamped, so a sample of 0.8 becomes 0.2.
            for (size_t i = 0; i < 256; ++i)
                ASSERT_FLOAT_EQ(slot->getOutput()[i], 0.25f * unscaled[i]) << "volume + modulation, unclamped";
        }
    }
}

// Pitch modulation scales the base increment, and glide offsets are added afterwards. A sync
// source ignores pitch modulation but still follows the glide.
TEST(OscillatorWrapper, PitchAndGlideReachTheClassicLoopsOnlyWhereTheyApply)
{
    constexpr float inc = 0.01f;
    // In the pitch buffer, 1/3 doubles the increment and -1/3 halves it. plusBase adds one more
    // base increment as a glide offset.
    const std::vector<float> upOctave(256, 1.0f / 3.0f), downOctave(256, -1.0f / 3.0f), plusBase(256, inc);

    const struct
    {
        const char* name;
        Mode mode;
        const float* pitch;
        const float* offsets;
        // The increment at which a plain saw reproduces the block. In the "both" case the octave
        // gives 2 × 0.01, and the offset of 0.01 added after it gives 0.03.
        float equivalentIncrement;
    } cases[] = {
        { "tune up an octave", Mode::NoSync, upOctave.data(), nullptr, 2 * inc },
        { "tune down an octave", Mode::NoSync, downOctave.data(), nullptr, 0.5f * inc },
        { "glide offsets", Mode::NoSync, nullptr, plusBase.data(), 2 * inc },
        { "both", Mode::NoSync, upOctave.data(), plusBase.data(), 3 * inc },
        { "a sync source keeps its pitch", Mode::SyncOut, upOctave.data(), nullptr, inc },
        { "but follows the glide", Mode::SyncOut, nullptr, plusBase.data(), 2 * inc },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SlotFixture fixture;
        SyncData list;
        auto slot = fixture.makeSlot(0, ClassicOscillator::Saw);
        slot->setSyncLists(nullptr, &list);
        slot->resetForNoteStart(-1, inc);
        SlotModulation modulation;
        modulation.pitch = c.pitch;
        slot->renderBlock(256, inc, c.mode, c.offsets, modulation);

        // The reference is a fresh slot at the scaled increment. The tolerance allows for the
        // phase accumulating slightly differently over the block.
        const auto expected = firstSawBlock(c.equivalentIncrement);
        for (size_t i = 0; i < 256; ++i)
            ASSERT_NEAR(slot->getOutput()[i], expected[i], 1e-5f) << "at " << i;
    }
}

// At a sync control of 1.0 the oscillator runs at 8 times the base and restarts each base period.
// Eight whole cycles fit exactly into 256 samples, so every restart falls on a wrap, and the
// output equals a free saw at 8 times the base.
TEST(OscillatorWrapper, SelfSyncAtFullSoundsThreeOctavesUpRestartedAtTheBase)
{
    // A base period of exactly 256 samples keeps every phase exact.
    constexpr float base = 1.0f / 256.0f;

    SlotFixture fixture;
    // The control sets the speed ratio: 1.0 gives 2^3 = 8 and 0.5 gives 2^1.5, which matches the
    // reference increments used below.
    fixture.set(params::osc_sync(0), 1.0);
    auto synced = fixture.makeSlot(0, ClassicOscillator::Saw);
    synced->resetForNoteStart(-1, base);
    const auto out = renderSlot(*synced, 2048, base);

    SlotFixture freeFixture;
    auto free = freeFixture.makeSlot(0, ClassicOscillator::Saw);
    free->resetForNoteStart(-1, base);
    const auto eightTimes = renderSlot(*free, 2048, 8.0f * base);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], eightTimes[i], 1e-6f) << "at " << i;

    // At half the control the oscillator runs 2.83 times the base and restarts every 256.
    SlotFixture halfFixture;
    halfFixture.set(params::osc_sync(0), 0.5);
    auto half = halfFixture.makeSlot(0, ClassicOscillator::Saw);
    half->resetForNoteStart(-1, base);
    const auto restarted = renderSlot(*half, 2048, base);
    double differenceFromFree = 0.0;
    SlotFixture referenceFixture;
    auto reference = referenceFixture.makeSlot(0, ClassicOscillator::Saw);
    reference->resetForNoteStart(-1, base);
    const auto unsynced = renderSlot(*reference, 2048, base * std::exp2(1.5f));
    // The loop skips the first period and stops at 1792 so that i + 256 stays inside 2048. Each
    // sample must repeat one base period later, while differing from a free 2.83× saw by more than
    // 0.5 somewhere.
    for (size_t i = 256; i < 1792; ++i)
    {
        ASSERT_NEAR(restarted[i], restarted[i + 256], 1e-5f) << "at " << i;
        differenceFromFree = std::max(differenceFromFree, static_cast<double>(std::abs(restarted[i] - unsynced[i])));
    }
    EXPECT_GT(differenceFromFree, 0.5) << "the restarts change the waveform";
}

// The source runs at 100 Hz at 192 kHz, a period of 1920 samples; the follower runs at 150 Hz, a
// period of 1280. Over 80 × 256 = 20480 samples the source starts cycles at 0, 1920, …, 19200,
// which is 11 restarts.
TEST(OscillatorWrapper, FollowerRestartsOncePerSourceCycle)
{
    constexpr double rate = 192000.0;
    const float sourceInc = static_cast<float>(100.0 / rate);
    const float followerInc = static_cast<float>(150.0 / rate);

    SlotFixture fixture;
    SyncData a, b;
    auto source = fixture.makeSlot(0, ClassicOscillator::Saw);
    auto follower = fixture.makeSlot(1, ClassicOscillator::Saw);
    source->setSyncLists(nullptr, &a);
    follower->setSyncLists(&a, &b);
    source->resetForNoteStart(-1, sourceInc);
    follower->resetForNoteStart(-1, followerInc);

    std::vector<float> out;
    std::vector<long> restarts;
    for (int block = 0; block < 80; ++block) // the source starts a cycle at 0, then every 1920
    {
        // The source renders first so that list a holds this block's cycle starts before the
        // follower reads them in SyncIn mode.
        source->calculateBlock(256, sourceInc, Mode::SyncOut, nullptr);
        follower->calculateBlock(256, followerInc, Mode::SyncIn, nullptr);
        for (const auto& point : a)
            restarts.push_back(256L * block + point.sampleIndex);
        out.insert(out.end(), follower->getOutput(), follower->getOutput() + 256);
        // Clearing after both slots have rendered leaves each block's list holding only that
        // block's points.
        a.clear();
    }

    ASSERT_EQ(restarts.size(), 11u);
    EXPECT_EQ(restarts[0], 0);
    for (size_t k = 1; k < restarts.size(); ++k)
    {
        // The increments are rounded to float, so the spacing may land one sample off 1920.
        EXPECT_NEAR(restarts[k] - restarts[k - 1], 1920, 1);
        // Ten milliseconds after the last restart the follower is half into its second cycle.
        EXPECT_NEAR(out[static_cast<size_t>(restarts[k] - 1)], 0.0f, 0.01f);
    }
    // From the first full source cycle onward the follower's output must repeat every 1920
    // samples. The tolerance allows for fractional restart positions.
    for (size_t i = static_cast<size_t>(restarts[1]); i + 1920 < out.size(); ++i)
        ASSERT_NEAR(out[i], out[i + 1920], 2e-3f) << "at " << i;
}

// Six ways a slot cannot render: SyncInAndOut mode, a sync mode without lists, or a type parameter
// other than classic. In each case a 200-sample block must write zeros to both the output and the
// source copy, and must not leave the previous block's samples behind.
TEST(OscillatorWrapper, SlotsThatCannotRenderOutputSilenceNotTheLastBlock)
{
    constexpr float inc = 0.013f;
    const struct
    {
        const char* name;
        double type;
        Mode mode;
        bool withLists;
    } cases[] = {
        { "in and out", 0.0, Mode::SyncInAndOut, true },
        { "follower without a list", 0.0, Mode::SyncIn, false },
        { "source without a list", 0.0, Mode::SyncOut, false },
        { "spline", 0.01, Mode::NoSync, true },
        { "wavetable", 0.02, Mode::NoSync, true },
        { "unknown type", 0.05, Mode::NoSync, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SlotFixture fixture;
        SyncData in, out;
        auto slot = fixture.makeSlot(1, ClassicOscillator::Square);
        if (c.withLists)
            slot->setSyncLists(&in, &out);
        // A normal classic block first fills the buffers with non-zero data, so the zeros checked
        // later prove the buffers were cleared.
        slot->calculateBlock(256, inc, Mode::NoSync, nullptr);
        ASSERT_TRUE(slot->isRendered());

        // The type is changed after the slot was built, so the slot reads its type from the
        // parameters at render time.
        fixture.set(params::osc_type(1), c.type);
        SlotModulation listened;
        listened.usedAsSource = true;
        slot->renderBlock(200, inc, c.mode, nullptr, listened);
        EXPECT_FALSE(slot->isRendered());
        EXPECT_EQ(outputOf(*slot, 200), std::vector<float>(200, 0.0f));
        EXPECT_EQ(std::vector<float>(slot->getSourceCopy(), slot->getSourceCopy() + 200), std::vector<float>(200, 0.0f));
    }
}

// Slave -1 gives phase 1.0 for every slot, and slave 0 steps 0.055 per slot (0.33, 0.385, 0.44).
// resetForNoteStart must set the classic oscillator to that phase and keep any minBLEP corrections
// already pending.
TEST(OscillatorWrapper, NoteStartPhasesSpreadTheUnisonSlaves)
{
    const struct
    {
        int slave;
        int slot;
        double phase;
    } cases[] = {
        { -1, 0, 1.0 }, { -1, 2, 1.0 },
        { 0, 0, 0.33 }, { 0, 1, 0.385 }, { 0, 2, 0.44 },
        { 1, 0, 0.15 }, { 2, 1, 0.595 }, { 3, 2, 0.28 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "slave " << c.slave << " slot " << c.slot);
        EXPECT_NEAR(OscillatorWrapper::noteStartPhase(c.slot, c.slave), c.phase, 1e-12);

        SlotFixture fixture;
        auto slot = fixture.makeSlot(c.slot, ClassicOscillator::Saw);
        slot->calculateBlock(256, 0.3f, Mode::NoSync, nullptr); // leaves corrections pending
        const int pending = slot->getMinBlep().getNumActive();
        ASSERT_GT(pending, 0);
        slot->resetForNoteStart(c.slave, 0.01f);
        EXPECT_NEAR(slot->getClassicOscillator().getPhase(), c.phase, 1e-12);
        EXPECT_EQ(slot->getMinBlep().getNumActive(), pending) << "pending corrections survive a note start";
    }
}

namespace
{
// Envelope 2 held at a constant level, as the only modulation source a slot sees.
struct ConstantEnvelope : modulation::ModulationSourceProvider
{
    // Holds a constant 0.4. Only envelope source 1 returns this buffer; every other source gets
    // nullptr.
    std::array<float, OscillatorWrapper::kBlockSize> level {};
    ConstantEnvelope() { level.fill(0.4f); }
    const float* getModulationSourceBuffer(int source) override
    {
        return source == modulation::envelopeSource(1) ? level.data() : nullptr;
    }
};

// A slot whose pitch an envelope moves up, rendered for one block with the matrix free.
struct ModulatedSlot
{
    SlotFixture fixture;
    ConstantEnvelope envelope;
    std::unique_ptr<OscillatorWrapper> slot;

    // Makes the envelope the owner of the matrix, routes envelope source 1 to slot 0's tune at
    // depth 1, and renders one block. The slot has then applied the modulation once, which gives
    // it a last modulation to fall back on.
    ModulatedSlot()
    {
        fixture.modulationList.setOwner(&envelope, &fixture.parameters, fixture.events);
        fixture.modulationList.setModulation(modulation::oscillatorTarget(0, modulation::TuneField), modulation::envelopeSource(1), 1.0f);
        slot = fixture.makeSlot(0, ClassicOscillator::Saw);
        slot->calculateBlock(256, 0.002f, Mode::NoSync, nullptr);
    }

    std::vector<float> nextBlock()
    {
        slot->calculateBlock(256, 0.002f, Mode::NoSync, nullptr);
        return outputOf(*slot, 256);
    }
};
} // namespace

// Both slots render their second block. The busy slot does so on another thread while its
// modulation lock is held, and its output must match the free slot's block.
TEST(OscillatorWrapper, KeepsItsLastModulationRatherThanWaitForTheEditor)
{
    ModulatedSlot free, busy;
    const std::vector<float> expected = free.nextBlock();

    // An edit holds the matrix: the slot neither waits for it nor drops its pitch
    // modulation for the block (which would move the pitch by octaves).
    LockHeldElsewhere editor(busy.fixture.modulationList.getLock());
    auto render = std::async(std::launch::async, [&] { return busy.nextBlock(); });
    const bool finished = render.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The lock is released before get(), so a render stuck waiting for it can finish and the test
    // fails instead of hanging.
    editor.release();
    const std::vector<float> heldOver = render.get();

    ASSERT_TRUE(finished) << "the render waited for the modulation list's lock";
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(heldOver[i], expected[i], 1e-6f) << "sample " << i;
}
