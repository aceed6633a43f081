/*
 * Tests the tempo-synced LFO rate table and how a normalized value in [0, 1] becomes either a free
 * rate in hertz or a synced fraction at a given tempo. The fixture reads the one shared helper
 * instance and its default tempo, and fraction prints a speed as "numerator/denominator" so
 * entries compare as text. The cases pin the table's order and its end entries, the choice of a
 * synced entry from the rate the value asks for, the free range with clamping, how rates scale
 * with tempo, and that the table can be read in a constant expression.
 */
#include "parameters/LFOHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
class LFOHelperTest : public ::testing::Test
{
protected:
    static std::string fraction(const LFO_SyncSpeed& speed)
    {
        // The int casts keep std::to_string from printing doubles with six decimals, so 64.0
        // prints as "64" rather than "64.000000".
        return std::to_string(static_cast<int>(speed.numerator)) + "/" + std::to_string(static_cast<int>(speed.denominator));
    }

    const LFOHelper& helper = LFOHelper::instance();
    // Tests that name 120 bpm use this default, so they depend on its value.
    static constexpr double bpm = LFOHelper::defaultBpm;
};

TEST_F(LFOHelperTest, TableRunsFromTheSlowestToTheFastestRate)
{
    const auto& speeds = helper.getSyncSpeeds();
    EXPECT_EQ(fraction(speeds.front()), "64/1");
    EXPECT_EQ(fraction(speeds.back()), "1/128");
    // Order is checked pairwise with the library's own comparison: no entry may sort before its
    // predecessor, so equal neighbours would pass.
    for (size_t i = 1; i < speeds.size(); ++i)
        EXPECT_FALSE(syncSpeedCompare(speeds[i], speeds[i - 1])) << "entry " << i << " " << fraction(speeds[i]);
}

TEST_F(LFOHelperTest, TempoLockedRateIsTheFirstEntryAtLeastAsFast)
{
    struct Case
    {
        double bpm;
        double value;
        const char* text;
        double hz;
    };
    // Traced: at 120 bpm, value 0.5 asks 12.54 Hz, so 1/8 at 16 Hz is the first entry at least
    // that fast; at 30 bpm even 1/128 gives only 64 Hz, short of the 100 Hz asked.
    const Case cases[] = {
        { 120, 0.0, "32/1 bpm", 0.0625 },   // 0.05 Hz asked
        { 120, 0.5, "1/8 bpm", 16.0 },      // 12.54 Hz asked
        { 120, 1.0, "1/64 bpm", 128.0 },    // 100 Hz asked
        { 60, 0.0, "20/1 bpm", 0.05 },      // exactly the 0.05 Hz asked: equal is fast enough
        { 60, 0.5, "1/16 bpm", 16.0 },
        { 60, 1.0, "1/128 bpm", 128.0 },
        { 30, 1.0, "1/128 bpm", 64.0 },     // above every entry: the fastest
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bpm << " bpm, v = " << c.value);
        EXPECT_EQ(helper.toString(c.value, false, c.bpm), c.text);
        EXPECT_DOUBLE_EQ(helper.rateInHz(c.value, false, c.bpm), c.hz);
    }
    // A rate far beyond the table also falls back to the fastest entry rather than failing.
    EXPECT_EQ(fraction(helper.syncSpeedForRate(1000.0, bpm)), "1/128");
}

TEST_F(LFOHelperTest, SlowestEntriesAreNeverChosenAt120Bpm)
{
    // Sweeps 1001 evenly spaced values including both ends. The slowest value asks 0.05 Hz, which
    // 32/1 already exceeds at 120 bpm with 0.0625 Hz, so the three slower entries are never
    // chosen.
    for (int i = 0; i <= 1000; ++i)
    {
        const std::string chosen = fraction(helper.syncSpeedForValue(i / 1000.0, bpm));
        ASSERT_TRUE(chosen != "64/1" && chosen != "48/1" && chosen != "128/3") << chosen << " at v = " << i / 1000.0;
    }
}

TEST_F(LFOHelperTest, FreeRateRunsFrom005To100Hz)
{
    struct Case
    {
        double value;
        double hz;
        const char* text;
    };
    const Case cases[] = {
        { 0.0, 0.05, "0.05 hz" },
        { 0.5, 12.54375, "12.54 hz" },
        { 1.0, 100.0, "100.00 hz" },
        { 1.5, 100.0, "100.00 hz" },   // a value out of range is clamped
    };
    for (const Case& c : cases)
    {
        EXPECT_DOUBLE_EQ(helper.rateInHz(c.value, true, bpm), c.hz) << c.value;
        EXPECT_EQ(helper.toString(c.value, true, bpm), c.text);
    }
}

TEST_F(LFOHelperTest, HalvingTheTempoHalvesEveryEntry)
{
    for (const LFO_SyncSpeed& speed : helper.getSyncSpeeds())
        EXPECT_DOUBLE_EQ(speed.rateInHz(60.0), speed.rateInHz(120.0) / 2.0) << fraction(speed);
}

// The table is a compile-time constant: nothing is built on first use, so no render can be
// the one that pays for building it.
static_assert(LFOHelper().getSyncSpeeds().front().numerator == 64.0);
static_assert(LFOHelper().getSyncSpeeds().back().denominator == 128.0);
} // namespace
