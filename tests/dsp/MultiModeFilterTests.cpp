/*
 * Exercises MultiModeFilter through its menu mapping, type clamping, four block entry points,
 * drive staging and state resets. Each test builds fresh filters, usually through FilterOfType,
 * and feeds them the seeded noise or constant blocks below. runEntry lets one loop reach every
 * entry point with identical settings, and settledOutput runs a filter long enough for a constant
 * input to reach its steady level. Many checks compare samples exactly, so any change in the order
 * of arithmetic inside the filter shows up here.
 */
#include "dsp/MultiModeFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// Every helper and buffer here works in blocks of this size; runEntry's constant arrays hold
// exactly this many samples, so the n passed to it must not exceed it.
constexpr int blockSize = 256;
constexpr float midCutoff = 0.0574f;
using Block = std::array<float, blockSize>;

// Fills a block with uniform noise in [-amplitude, amplitude]; the fixed seed makes the block
// identical on every run, which the exact comparisons between filters rely on.
Block noiseBlock(unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    Block block;
    for (auto& s : block)
        s = dist(random);
    return block;
}

Block constantBlock(float value)
{
    Block block;
    block.fill(value);
    return block;
}

// Sets the type at construction so a filter of any type can be made in one expression inside the
// loops.
struct FilterOfType : MultiModeFilter
{
    explicit FilterOfType(int type) { setType(type); }
};

// The four entry points fed the same settings, the per-sample ones through constant arrays.
enum class Entry
{
    Static,
    Cutoff,
    FullMod,
    FullModWithDrive
};
// Index 0 is the static entry point, the reference that the agreement test compares the other
// three against.
constexpr std::array<Entry, 4> allEntries { Entry::Static, Entry::Cutoff, Entry::FullMod, Entry::FullModWithDrive };

void runEntry(MultiModeFilter& filter, Entry entry, float* buf, int n, float c, float r, float d)
{
    // All three constant arrays are built whatever the entry, so each case sees the same c, r and
    // d, only delivered per sample instead of once.
    const Block cs = constantBlock(c), rs = constantBlock(r), ds = constantBlock(d);
    switch (entry)
    {
        case Entry::Static: filter.filterStaticBlockInternal(buf, n, c, r, d); break;
        case Entry::Cutoff: filter.filterBlockInternal(buf, n, cs.data(), r, d); break;
        case Entry::FullMod: filter.filterBlockInternalFullMod(buf, n, cs.data(), rs.data(), d); break;
        case Entry::FullModWithDrive: filter.filterBlockInternalFullModWithDrive(buf, n, cs.data(), rs.data(), ds.data()); break;
    }
}

// Runs a constant input for many blocks and returns the settled output.
float settledOutput(MultiModeFilter& filter, float input, float c, float r, float d)
{
    // The block is refilled with the input before each call because the filter works in place; 80
    // blocks of 256 give 20480 samples to settle, and only the last sample is returned.
    Block block;
    for (int b = 0; b < 80; ++b)
    {
        block = constantBlock(input);
        filter.filterStaticBlockInternal(block.data(), blockSize, c, r, d);
    }
    return block.back();
}
} // namespace

TEST(MultiModeFilter, MenuTextsAndTypeNumbers)
{
    EXPECT_STREQ(filter::typeMenuTexts[0], "off");
    EXPECT_STREQ(filter::typeMenuTexts[2], "K 2pole");
    EXPECT_STREQ(filter::typeMenuTexts[7], "Basic 2p low pass");
    struct Case
    {
        double menuValue;
        int type;
    };
    // 0.064 gives 6 while 0.0699999 gives 7, so the value is not simply truncated; 0.5 lands on
    // the last type, 7, and negative or NaN values fall back to Off.
    for (const auto& c : { Case { 0.0, 0 }, Case { 0.03, 3 }, Case { 0.0699999, 7 }, Case { 0.064, 6 }, Case { 0.5, 7 },
                           Case { -0.02, 0 }, Case { NAN, 0 } })
        EXPECT_EQ(filter::typeFromMenuValue(c.menuValue), c.type) << c.menuValue;
}

TEST(MultiModeFilter, StartsAsTransistorLadderAndClampsTypes)
{
    MultiModeFilter filter;
    EXPECT_EQ(filter.getType(), filter::TransistorLadderLowPass);
    // Out-of-range types are clamped to the ends: 12 becomes BasicLowPass and -3 becomes Off.
    filter.setType(12);
    EXPECT_EQ(filter.getType(), filter::BasicLowPass);
    filter.setType(-3);
    EXPECT_EQ(filter.getType(), filter::Off);
}

TEST(MultiModeFilter, OffLeavesEveryBitAlone)
{
    for (const auto entry : allEntries)
    {
        FilterOfType filter(filter::Off);
        // Loud noise, high resonance and full drive would all change the signal if any processing
        // ran, so bitwise equality shows Off touches nothing.
        Block block = noiseBlock(7, 5.0f);
        const Block original = block;
        runEntry(filter, entry, block.data(), blockSize, 0.1f, 0.9f, 2.0f);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ(block[static_cast<size_t>(i)], original[static_cast<size_t>(i)]) << i;
    }
}

TEST(MultiModeFilter, SilenceStaysExactlySilent)
{
    for (int type = 1; type < filter::numTypes; ++type)
        for (const auto entry : allEntries)
            for (float r : { 0.0f, 1.0f })
            {
                FilterOfType filter(type);
                for (int b = 0; b < 20; ++b)
                {
                    Block block {};
                    // The cutoff alternates between 0.25 and 0.001 from block to block, and
                    // resonance is tried at 0 and 1; a zero state fed zeros must give exact zeros,
                    // so no offset, denormal or self-oscillation may appear from nothing.
                    runEntry(filter, entry, block.data(), blockSize, b % 2 ? 0.25f : 0.001f, r, 2.0f);
                    for (float s : block)
                        ASSERT_EQ(s, 0.0f) << "type " << type << " entry " << static_cast<int>(entry);
                }
            }
}

// Constant per-sample arrays must give exactly what the fixed-value entry point gives.
TEST(MultiModeFilter, EntryPointsAgreeOnConstantSettings)
{
    for (int type = 1; type < filter::numTypes; ++type)
    {
        // Each entry point gets a fresh filter and the same four seeded blocks; only the last
        // block is kept, and it carries the state built up over all four.
        std::array<Block, allEntries.size()> outputs;
        for (size_t e = 0; e < allEntries.size(); ++e)
        {
            FilterOfType filter(type);
            for (int b = 0; b < 4; ++b)
            {
                outputs[e] = noiseBlock(static_cast<unsigned>(b), 2.0f);
                runEntry(filter, allEntries[e], outputs[e].data(), blockSize, midCutoff, 0.7f, 1.3f);
            }
        }
        for (size_t e = 1; e < allEntries.size(); ++e)
            EXPECT_EQ(outputs[e], outputs[0]) << "type " << type << " entry " << e;
    }
}

TEST(MultiModeFilter, DriveGains)
{
    struct Case
    {
        float drive;
        bool diode;
        float pre, post;
    };
    // Drive 0 leaves both gains at 1 for either ladder kind; drive 2 gives pre 25 with post 1/15
    // normally, but 13 and 1/13 on the diode, so its net gain stays 1.
    for (const auto& c : { Case { 2.0f, false, 25.0f, 1.0f / 15.0f }, Case { 2.0f, true, 13.0f, 1.0f / 13.0f },
                           Case { 0.0f, false, 1.0f, 1.0f }, Case { 0.0f, true, 1.0f, 1.0f },
                           Case { 1.0f, false, 7.0f, 2.0f / (std::sqrt(7.0f) + 7.0f) } })
    {
        const auto gains = dsp::driveGains(c.drive, c.diode);
        EXPECT_FLOAT_EQ(gains.pre, c.pre) << c.drive << c.diode;
        EXPECT_FLOAT_EQ(gains.post, c.post) << c.drive << c.diode;
    }
}

// In the models' linear range the staging shows as a net gain of pre x post.
TEST(MultiModeFilter, DriveStagingAroundTheModels)
{
    struct Case
    {
        int type;
        float drive, netGain;
    };
    // Net gains are pre times post from DriveGains: 25/15 ≈ 1.667 for drive 2 on the transistor
    // ladder and the two-pole, 13 × 1/13 = 1 on the diode ladder, and 7 × 2/(√7 + 7) ≈ 1.451 for
    // drive 1 on the basic type.
    for (const auto& c : { Case { filter::TransistorLadderLowPass, 2.0f, 25.0f / 15.0f },
                           Case { filter::TwoPoleLowPass, 2.0f, 25.0f / 15.0f },
                           Case { filter::DiodeLadderLowPass, 2.0f, 1.0f },
                           Case { filter::TransistorLadderLowPass, 0.0f, 1.0f },
                           Case { filter::BasicLowPass, 1.0f, 7.0f * 2.0f / (std::sqrt(7.0f) + 7.0f) } })
    {
        FilterOfType filter(c.type);
        // An input of 1e-5 keeps every model in its linear range, so the settled output divided by
        // the input is the DC gain.
        EXPECT_NEAR(settledOutput(filter, 1.0e-5f, midCutoff, 0.0f, c.drive) / 1.0e-5f, c.netGain, 2.0e-3f) << c.type;
    }
}

TEST(MultiModeFilter, StateVariableTypesAreSoftLimited)
{
    // These values, and the ones below, fit x / (1 + 0.075·|x|): an input of 1 gives 1/1.075 ≈
    // 0.930, and as x grows the output approaches 1/0.075 ≈ 13.33 without reaching it.
    EXPECT_FLOAT_EQ(dsp::stateVariableSoftClip(1.0f), 1.0f / 1.075f);
    EXPECT_FLOAT_EQ(dsp::stateVariableSoftClip(-1.0f), -1.0f / 1.075f);

    FilterOfType lowPass(filter::StateVariableLowPass);
    EXPECT_NEAR(settledOutput(lowPass, 1.0f, midCutoff, 0.0f, 0.0f), 1.0f / 1.075f, 1.0e-5f);
    // However loud, the output stays below 1 / 0.075.
    FilterOfType loud(filter::StateVariableLowPass);
    EXPECT_LT(settledOutput(loud, 1.0e4f, midCutoff, 0.0f, 0.0f), 1.0f / 0.075f);
    // Drive does not reach the state-variable types through the voice, but the limit holds anyway.
    FilterOfType driven(filter::StateVariableLowPass);
    // Drive 2 first scales the input by 25/15 ≈ 1.667, which the limiter then takes to 1.667 / (1
    // + 0.075 × 1.667) ≈ 1.481.
    EXPECT_NEAR(settledOutput(driven, 1.0f, midCutoff, 0.0f, 2.0f), 25.0f / 15.0f / (1.0f + 0.075f * 25.0f / 15.0f), 1.0e-4f);
}

TEST(MultiModeFilter, TypeChangeTakesEffectAtTheNextBlockFromSilence)
{
    MultiModeFilter filter;
    Block block = constantBlock(0.5f);
    filter.filterStaticBlockInternal(block.data(), blockSize, midCutoff, 0.5f, 0.0f);
    // The default ladder must change a constant 0.5, so the later checks start from a filter with
    // nonzero state.
    EXPECT_NE(block.back(), 0.5f);

    filter.setType(filter::Off);
    block = constantBlock(0.5f);
    filter.filterStaticBlockInternal(block.data(), blockSize, midCutoff, 0.5f, 0.0f);
    // Off must pass the 0.5 through unchanged even though the ladder held state a moment ago.
    EXPECT_EQ(block.back(), 0.5f);

    // Back to the ladder: the old ringing state is gone, so silence in gives silence out.
    filter.setType(filter::TransistorLadderLowPass);
    block = {};
    filter.filterStaticBlockInternal(block.data(), blockSize, midCutoff, 0.5f, 0.0f);
    EXPECT_EQ(block, Block {});
}

TEST(MultiModeFilter, ClearStateAndRateChangeSilenceTheModel)
{
    for (int type = 1; type < filter::numTypes; ++type)
    {
        for (const bool rateChange : { false, true })
        {
            FilterOfType filter(type);
            Block block = noiseBlock(3);
            // High resonance and drive on noise leave plenty of state to ring; both resets must
            // keep the type but make the next silent block exactly silent.
            filter.filterStaticBlockInternal(block.data(), blockSize, midCutoff, 0.9f, 1.0f);
            if (rateChange)
                filter.onSampleRateChange();
            else
                filter.clearState();
            EXPECT_EQ(filter.getType(), type);
            block = {};
            filter.filterStaticBlockInternal(block.data(), blockSize, midCutoff, 0.9f, 1.0f);
            EXPECT_EQ(block, Block {}) << "type " << type << (rateChange ? " rate change" : " clear");
        }
    }
}

TEST(MultiModeFilter, PerSampleDriveStagesEachSample)
{
    // Drive only on the second half: the first half must match an undriven run.
    FilterOfType driven(filter::TransistorLadderLowPass);
    FilterOfType plain(filter::TransistorLadderLowPass);
    Block a = noiseBlock(11, 0.5f), b = a;
    Block drives {};
    // The drive array is zero for the first 128 samples and 2 for the last 128.
    std::fill(drives.begin() + blockSize / 2, drives.end(), 2.0f);
    const Block cs = constantBlock(midCutoff), rs = constantBlock(0.3f);
    driven.filterBlockInternalFullModWithDrive(a.data(), blockSize, cs.data(), rs.data(), drives.data());
    plain.filterStaticBlockInternal(b.data(), blockSize, midCutoff, 0.3f, 0.0f);
    // Bitwise equality over the first half shows that a per-sample drive of 0 matches the static
    // path with drive 0; the last sample must then differ because drive 2 reached it.
    for (int i = 0; i < blockSize / 2; ++i)
        ASSERT_EQ(a[static_cast<size_t>(i)], b[static_cast<size_t>(i)]) << i;
    EXPECT_NE(a.back(), b.back());
}
