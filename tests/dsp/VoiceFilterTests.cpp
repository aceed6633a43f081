/*
 * Tests the voice-level filter in two parts: the mapping functions that turn cutoff, key tracking,
 * resonance, overdrive and their modulation into a FilterControls plan, and the VoiceFilter that
 * filters a left and an optional right buffer. VoiceFilterInputs carries the settings plus
 * optional per-sample modulation pointers, where null means unmodulated. planFilterControls
 * chooses an entry point and fills either single values or per-sample arrays. The tests range from
 * tables of exact planned values to a random stress run that only demands finite output.
 */
#include "dsp/RationalTangent.h"
#include "dsp/VoiceFilter.h"
#include "parameters/EventAggregator.h"
#include "parameters/ModulationList.h"
#include "parameters/ParameterHandler.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <random>

namespace
{
constexpr int blockSize = 256;
// Most tests plan at this host rate, and the expected cutoffs are built from scale, which depends
// on it.
constexpr double hostRate = 48000.0;
// Squared cutoff parameter to what the models take at a 192 kHz voice rate.
constexpr float scale = static_cast<float>(44100.0 / (4.0 * hostRate));

using Block = std::array<float, blockSize>;

Block constantBlock(float value)
{
    Block block;
    block.fill(value);
    return block;
}
} // namespace

TEST(VoiceFilterMapping, KeyTrackMovesTheCutoffAroundNote64)
{
    struct Case
    {
        float cutoff, keyTrack;
        int note;
        float expected;
    };
    for (const auto& c : { Case { 0.5f, 1.0f, 0, 0.0f }, Case { 0.5f, 1.0f, 64, 0.5f }, Case { 0.5f, 1.0f, 127, 1.0f },
                           Case { 0.4f, 0.5f, 127, 0.4f + 0.5f * (254.0f / 128.0f - 1.0f) }, Case { 0.9f, 0.5f, 127, 1.0f }, Case { 0.3f, 0.0f, 0, 0.3f },
                           Case { 0.5f, 0.5f, 0, 0.0f }, Case { 0.5f, 0.25f, 32, 0.375f } })
        EXPECT_FLOAT_EQ(dsp::keyTrackedCutoff(c.cutoff, c.keyTrack, c.note), c.expected)
            << c.cutoff << " " << c.keyTrack << " " << c.note;
}

TEST(VoiceFilterMapping, ModulatedCutoffFloorSitsNearFourHertz)
{
    const float floor = dsp::modulatedCutoffFloor(44100.0);
    // The floor multiplied by 22050 reads as about 3.93, and a higher host rate must give a
    // smaller floor.
    EXPECT_NEAR(floor * 22050.0f, 3.93f, 0.01f);
    EXPECT_FLOAT_EQ(floor, static_cast<float>(dsp::rationalTangent(10.0 / 88200.0 * 1.57079632679489661923)));
    EXPECT_LT(dsp::modulatedCutoffFloor(96000.0), floor);
}

// One block's plan for a table of settings: which entry point, and the first sample's values.
TEST(VoiceFilterMapping, PlansCutoffResonanceAndDrive)
{
    // Cases that hit the floor expect m·scale, not m²·scale, so the floor applies after the
    // squaring.
    const float m = dsp::modulatedCutoffFloor(hostRate);
    struct Case
    {
        const char* name;
        int type;
        float cutoff, resonance, overdrive;
        std::optional<float> cutoffMod, resonanceMod, driveMod;
        FilterEntryPoint entry;
        float cutoffValue, resonanceValue, driveValue;
    };
    // Cutoffs are squared and multiplied by scale: 0.5 gives 0.25·scale, and 0.5 plus 0.25
    // modulation gives 0.5625·scale. Overdrive is doubled (0.4 → 0.8, 0.25 + 0.2 → 0.9) and
    // clamped to [0, 2], and resonance plus modulation is clamped to [0, 1]. With resonance
    // modulated, a cutoff pushed to −0.5 squares back up to 0.25 instead of taking the floor.
    // Types 4, 5 and 7 expect drive 0 whatever the overdrive.
    const Case cases[] = {
        { "nothing modulated", 1, 0.5f, 0.3f, 0.4f, {}, {}, {}, FilterEntryPoint::Static, 0.25f * scale, 0.3f, 0.8f },
        { "cutoff 0 unmodulated has no floor", 1, 0.0f, 0.3f, 0.0f, {}, {}, {}, FilterEntryPoint::Static, 0.0f, 0.3f, 0.0f },
        { "cutoff 0 with resonance modulated takes the floor", 1, 0.0f, 0.3f, 0.0f, {}, 0.0f, {},
          FilterEntryPoint::FullMod, m * scale, 0.3f, 0.0f },
        { "only cutoff modulated", 4, 0.5f, 0.3f, 0.4f, 0.25f, {}, {}, FilterEntryPoint::CutoffModulated,
          0.5625f * scale, 0.3f, 0.0f },
        { "cutoff pushed below 0 stays at the floor", 1, 0.2f, 0.3f, 0.0f, -0.7f, {}, {},
          FilterEntryPoint::CutoffModulated, m * scale, 0.3f, 0.0f },
        { "cutoff pushed above 1 stays at 1", 1, 0.8f, 0.3f, 0.0f, 0.7f, {}, {}, FilterEntryPoint::CutoffModulated,
          scale, 0.3f, 0.0f },
        { "below 0 with resonance modulated squares back up", 1, 0.2f, 0.3f, 0.0f, -0.7f, 0.0f, {},
          FilterEntryPoint::FullMod, 0.25f * scale, 0.3f, 0.0f },
        { "resonance modulation is clamped", 7, 0.5f, 0.8f, 0.0f, {}, 0.5f, {}, FilterEntryPoint::FullMod,
          0.25f * scale, 1.0f, 0.0f },
        { "resonance modulation below 0", 7, 0.5f, 0.2f, 0.0f, {}, -0.5f, {}, FilterEntryPoint::FullMod,
          0.25f * scale, 0.0f, 0.0f },
        { "drive modulated on the diode ladder", 3, 0.5f, 0.3f, 0.25f, {}, {}, 0.2f,
          FilterEntryPoint::FullModWithDrive, 0.25f * scale, 0.3f, 0.9f },
        { "drive modulation is clamped to 2", 2, 0.5f, 0.3f, 0.75f, {}, {}, 0.5f,
          FilterEntryPoint::FullModWithDrive, 0.25f * scale, 0.3f, 2.0f },
        { "drive modulation is clamped to 0", 1, 0.5f, 0.3f, 0.25f, {}, {}, -0.5f,
          FilterEntryPoint::FullModWithDrive, 0.25f * scale, 0.3f, 0.0f },
        { "no drive for the state-variable types", 5, 0.5f, 0.3f, 0.75f, {}, {}, 0.5f, FilterEntryPoint::Static,
          0.25f * scale, 0.3f, 0.0f },
        { "no drive for the basic two-pole", 7, 0.5f, 0.3f, 0.75f, 0.0f, {}, 0.5f,
          FilterEntryPoint::CutoffModulated, 0.25f * scale, 0.3f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // An absent source still gets a zero block, but only present sources are wired in; the
        // null pointer is what tells the plan a source is unmodulated.
        const Block cutoffMod = constantBlock(c.cutoffMod.value_or(0.0f));
        const Block resonanceMod = constantBlock(c.resonanceMod.value_or(0.0f));
        const Block driveMod = constantBlock(c.driveMod.value_or(0.0f));
        VoiceFilterInputs in;
        in.cutoff = c.cutoff;
        in.resonance = c.resonance;
        in.overdrive = c.overdrive;
        in.cutoffModulation = c.cutoffMod ? cutoffMod.data() : nullptr;
        in.resonanceModulation = c.resonanceMod ? resonanceMod.data() : nullptr;
        in.overdriveModulation = c.driveMod ? driveMod.data() : nullptr;
        // Note 64 makes the key-track offset zero, so the planned cutoff comes from the parameter
        // alone.
        in.note = 64;
        in.hostSampleRate = hostRate;

        FilterControls controls;
        dsp::planFilterControls(in, c.type, blockSize, controls);
        SCOPED_TRACE(c.name);
        ASSERT_EQ(controls.entryPoint, c.entry);
        const bool perSampleCutoff = c.entry != FilterEntryPoint::Static;
        const bool perSampleResonance = c.entry == FilterEntryPoint::FullMod || c.entry == FilterEntryPoint::FullModWithDrive;
        const bool perSampleDrive = c.entry == FilterEntryPoint::FullModWithDrive;
        // back() reads the last per-sample value; with constant modulation it equals the first
        // sample's value that the cases describe.
        EXPECT_FLOAT_EQ(perSampleCutoff ? controls.cutoffs.back() : controls.cutoff, c.cutoffValue);
        EXPECT_FLOAT_EQ(perSampleResonance ? controls.resonances.back() : controls.resonance, c.resonanceValue);
        EXPECT_FLOAT_EQ(perSampleDrive ? controls.drives.back() : controls.drive, c.driveValue);
    }
}

TEST(VoiceFilterMapping, KeyTrackFeedsTheCutoff)
{
    VoiceFilterInputs in;
    in.cutoff = 0.5f;
    in.keyTrack = 1.0f;
    in.hostSampleRate = hostRate;
    FilterControls controls;
    // With key tracking at 1, notes 0, 64 and 127 give 0, 0.5 and 1 before squaring, so note 127
    // plans exactly scale.
    for (const auto& [note, base] : { std::pair { 0, 0.0f }, std::pair { 64, 0.5f }, std::pair { 127, 1.0f } })
    {
        in.note = note;
        dsp::planFilterControls(in, filter::TransistorLadderLowPass, blockSize, controls);
        EXPECT_FLOAT_EQ(controls.cutoff, base * base * scale) << note;
    }
}

TEST(VoiceFilter, StartsAsTransistorLadderAndSetsBothChannels)
{
    VoiceFilter voiceFilter;
    EXPECT_EQ(voiceFilter.getType(), filter::TransistorLadderLowPass);
    voiceFilter.setType(filter::StateVariableBandPass);
    EXPECT_EQ(voiceFilter.getType(), filter::StateVariableBandPass);
    // setType must reach both channels; channel 1 is checked although no process call has run yet.
    EXPECT_EQ(voiceFilter.channel(0).getType(), filter::StateVariableBandPass);
    EXPECT_EQ(voiceFilter.channel(1).getType(), filter::StateVariableBandPass);
}

TEST(VoiceFilter, MonoRunsOnlyTheLeftChannel)
{
    VoiceFilterInputs in;
    in.cutoff = 0.4f;
    in.resonance = 0.8f;
    in.hostSampleRate = hostRate;

    VoiceFilter stereo, mono;
    Block left = constantBlock(0.5f), right = constantBlock(0.5f), monoLeft = constantBlock(0.5f);
    stereo.process(left.data(), right.data(), blockSize, in);
    // Identical left and right inputs make the stereo channels equal, and the mono call with a
    // null right must match the stereo left bit for bit.
    mono.process(monoLeft.data(), nullptr, blockSize, in);
    EXPECT_EQ(left, right);
    EXPECT_EQ(left, monoLeft);
    EXPECT_NE(left.back(), 0.5f);

    // The mono voice's right channel never ran: when the voice turns stereo it starts silent.
    Block silentRight {};
    Block moreLeft = constantBlock(0.5f);
    // Passing a right buffer now checks that the right channel kept no state from the mono run.
    mono.process(moreLeft.data(), silentRight.data(), blockSize, in);
    EXPECT_EQ(silentRight, Block {});
}

TEST(VoiceFilter, LongBlocksAreFilteredInPieces)
{
    constexpr int length = 600;
    std::array<float, length> whole {}, pieces {}, cutoffMod {};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int i = 0; i < length; ++i)
    {
        whole[static_cast<size_t>(i)] = pieces[static_cast<size_t>(i)] = dist(random);
        cutoffMod[static_cast<size_t>(i)] = 0.3f * dist(random);
    }
    VoiceFilterInputs in;
    in.cutoff = 0.5f;
    in.resonance = 0.5f;
    in.cutoffModulation = cutoffMod.data();
    in.hostSampleRate = hostRate;

    VoiceFilter a, b;
    a.process(whole.data(), nullptr, length, in);
    // Six 100-sample calls, with the modulation pointer advanced to match, must give exactly what
    // one 600-sample call gives, so splitting a long block can leave no seams.
    for (int start = 0; start < length; start += 100)
    {
        VoiceFilterInputs piece = in;
        piece.cutoffModulation = cutoffMod.data() + start;
        b.process(pieces.data() + start, nullptr, 100, piece);
    }
    EXPECT_EQ(whole, pieces);
}

TEST(VoiceFilter, ClearStateSilencesBothChannels)
{
    VoiceFilterInputs in;
    in.cutoff = 0.3f;
    // Resonance 1 on a step input leaves strong ringing for clearState to remove; hostSampleRate
    // stays at its default.
    in.resonance = 1.0f;
    VoiceFilter voiceFilter;
    Block left = constantBlock(1.0f), right = constantBlock(-1.0f);
    voiceFilter.process(left.data(), right.data(), blockSize, in);
    voiceFilter.clearState();
    left = {};
    right = {};
    voiceFilter.process(left.data(), right.data(), blockSize, in);
    EXPECT_EQ(left, Block {});
    EXPECT_EQ(right, Block {});
}

TEST(VoiceFilter, ReadsTheFilterParameters)
{
    auto aggregator = std::make_shared<EventAggregator>("test");
    ParameterHandler parameters { aggregator };
    parameters.setParam(params::filter_cutoff, 0.61);
    parameters.setParam(params::filter_resonance, 0.42);
    parameters.setParam(params::filter_overdrive, 0.27);
    parameters.setParam(params::filter_key_track, 0.13);
    // With an empty modulation list, read must return the stored parameter values and pass the
    // note and rate through unchanged.
    modulation::ModulationList modulations;

    const auto in = VoiceFilterInputs::read(parameters, modulations, 70, blockSize, 96000.0);
    EXPECT_FLOAT_EQ(in.cutoff, 0.61f);
    EXPECT_FLOAT_EQ(in.resonance, 0.42f);
    EXPECT_FLOAT_EQ(in.overdrive, 0.27f);
    EXPECT_FLOAT_EQ(in.keyTrack, 0.13f);
    EXPECT_EQ(in.note, 70);
    EXPECT_EQ(in.hostSampleRate, 96000.0);
}

// Random settings, modulation, host rates and hostile input for every type through the
// voice's own path: no inf or NaN may come out.
TEST(VoiceFilter, StaysFiniteForAnySettings)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const double rates[] = { 40000.0, 44100.0, 48000.0, 96000.0, 192000.0 };

    // Every type, Off included, runs 1500 blocks from a fresh filter.
    for (int type = 0; type < filter::numTypes; ++type)
    {
        VoiceFilter voiceFilter;
        voiceFilter.setType(type);
        Block left, right, cutoffMod, resonanceMod, driveMod;
        for (int block = 0; block < 1500; ++block)
        {
            VoiceFilterInputs in;
            in.cutoff = unit(random);
            // Both this and the rate use block % 5, so the blocks with resonance forced to 1 are
            // always the ones at 40 kHz.
            in.resonance = block % 5 == 0 ? 1.0f : unit(random);
            in.overdrive = unit(random);
            in.keyTrack = unit(random);
            in.note = static_cast<int>(unit(random) * 127.0f);
            in.hostSampleRate = rates[block % 5];
            // The low three bits switch cutoff, resonance and drive modulation on and off, so all
            // eight combinations recur.
            const int modulated = block % 8;
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = static_cast<size_t>(i);
                // Modulation spans [−2, 2], well beyond the ranges the plan clamps to.
                cutoffMod[s] = 4.0f * unit(random) - 2.0f;
                resonanceMod[s] = 4.0f * unit(random) - 2.0f;
                driveMod[s] = 4.0f * unit(random) - 2.0f;
                // Every third block is a ±10 square wave with a period of 50 samples, the others
                // are noise in [−10, 10], and the right channel is always the negated left.
                left[s] = block % 3 == 0 ? (i % 50 < 25 ? 10.0f : -10.0f) : 20.0f * unit(random) - 10.0f;
                right[s] = -left[s];
            }
            in.cutoffModulation = modulated & 1 ? cutoffMod.data() : nullptr;
            in.resonanceModulation = modulated & 2 ? resonanceMod.data() : nullptr;
            in.overdriveModulation = modulated & 4 ? driveMod.data() : nullptr;

            voiceFilter.process(left.data(), right.data(), blockSize, in);
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE(std::isfinite(left[static_cast<size_t>(i)]) && std::isfinite(right[static_cast<size_t>(i)]))
                    << "type " << type << " block " << block << " sample " << i;
        }
    }
}
