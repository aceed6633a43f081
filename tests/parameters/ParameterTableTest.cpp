/*
 * Tests the static parameter table: the names shown to the host, display text, where each unit's
 * fields sit in the index space, which parameters are smoothed, and the values of the default
 * patch. Names are checked at chosen indices and for uniqueness across the whole table, because a
 * name must address exactly one parameter.
 */
#include "parameters/ParameterTable.h"

#include <gtest/gtest.h>

#include <set>

TEST(ParameterNames, MatchTheHostNamesTable)
{
    // Unnamed entries read as "param_" followed by the index. Entries from 404 on read as "bogus"
    // with a counter of index − 403, so 422 gives "bogus 19". Units count from 0 while aux
    // controllers count from 1.
    const std::pair<int, const char*> cases[] = {
        { 0, "decimate" }, { 1, "cutoff" }, { 4, "param_4" }, { 6, "key track" }, { 9, "param_9" },
        { 10, "env 0 attack" }, { 15, "env 0 curvyness" }, { 16, "param_16" }, { 53, "env 4 sustain" },
        { 60, "osc 0 tune" }, { 61, "param_61" }, { 62, "osc 0 fine tune" }, { 70, "osc 0 sync" },
        { 73, "osc 0 wt pos" }, { 117, "osc 1 sync to 2" }, { 273, "osc 4 wt pos" },
        { 310, "lfo 0 tempo" }, { 311, "param_311" }, { 350, "lfo 4 tempo" },
        { 360, "aux 1" }, { 364, "aux 5" }, { 365, "volume" }, { 367, "pitch bend range" },
        { 375, "reverb size" }, { 380, "param_380" }, { 391, "echo saturation" }, { 398, "chorus flange depth" },
        { 404, "bogus 1" }, { 422, "bogus 19" },
        // Live settings the first naming rule left as "param_N" or "bogus 0" have names of their
        // own; the reserved fields of the unplayed slots 3 and 4 keep theirs.
        { 71, "osc 0 type" }, { 72, "osc 0 mod" }, { 74, "osc 0 mod type" }, { 171, "osc 2 type" }, { 174, "osc 2 mod type" },
        { 221, "param_221" }, { 224, "param_224" }, { 368, "unison voices" }, { 369, "unison spread" },
        { 399, "compressor attack" }, { 400, "compressor release" }, { 401, "compressor hold" }, { 402, "compressor threshold" },
        { 403, "compressor mix" },
    };
    for (const auto& [index, name] : cases)
        EXPECT_EQ(parameterName(index), name) << "index " << index;
}

TEST(ParameterNames, AreUniqueSoTheyCanAddressParameters)
{
    std::set<std::string> names;
    // Every index below kNumParameters is inserted, and a duplicate fails with the repeated name.
    for (int index = 0; index < kNumParameters; ++index)
        EXPECT_TRUE(names.insert(parameterName(index)).second) << parameterName(index);
}

TEST(ParameterText, ShowsCutoffInHertzAndOthersWithThreeDecimals)
{
    // Cutoff text is value² × 22050 plus " hz", using std::to_string's six decimals: 0.5 gives
    // 0.25 × 22050 = 5512.5.
    EXPECT_EQ(parameterText(params::filter_cutoff, 0.5), std::to_string(0.5 * 0.5 * 22050.0) + " hz");
    EXPECT_EQ(parameterText(params::filter_cutoff, 0.5), "5512.500000 hz");
    EXPECT_EQ(parameterText(params::filter_resonance, 0.25), "0.250");
    EXPECT_EQ(parameterText(params::reverb_mix, 1.0), "1.000");
}

TEST(ParameterLayout, UnitFieldsLandOnTheirIndices)
{
    // Unit fields repeat at fixed strides, 10 for envelopes and LFOs and 50 for oscillators. For
    // example, env 0 curvyness at 15 plus 4 × 10 gives 55, and osc 0 mod type at 74 plus 50 gives
    // 124.
    EXPECT_EQ(params::env_curvyness(4), 55);
    EXPECT_EQ(params::osc_volume(2), 164);
    EXPECT_EQ(params::osc_mod_type(1), 124);
    EXPECT_EQ(params::lfo_rate(3), 340);
    EXPECT_EQ(params::aux(4), params::mod_wheel);
    EXPECT_TRUE(isSmoothedParameter(params::filter_cutoff));
    EXPECT_FALSE(isSmoothedParameter(params::mod_wheel));
}

TEST(DefaultPatch, HoldsSinglePrecisionValues)
{
    // Defaults are float literals widened to double, so 0.972 is compared as the float's value,
    // not as the exact decimal.
    EXPECT_EQ(defaultParameterValue(params::osc_volume(0)), static_cast<double>(0.972f));
    EXPECT_EQ(defaultParameterValue(params::filter_cutoff), 1.0);
    EXPECT_EQ(defaultParameterValue(params::filter_resonance), 0.0);
}
