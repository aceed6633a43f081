/*
 * Checks the parameter table's metadata against what the engine reads and what hosts see: each
 * index's kind, its name, whether it is automatable, how choice and switch parameters parse text,
 * and their display and range texts. Most tests call the free functions directly, with indices
 * from params and raw numbers between them. The last test builds a processor and requires each
 * host parameter to agree with those functions, with an ID that depends on its index alone.
 */
#include "engine/HostParameter.h"
#include "engine/ParameterInfo.h"
#include "engine/PluginProcessor.h"
#include "parameters/ParameterTable.h"

#include <gtest/gtest.h>

TEST(ParameterInfo, KindsFollowWhatTheEngineReads)
{
    // The raw numbers and the "+ 1" entries probe slots between named parameters or just past a
    // group; each must be Reserved rather than take a neighbour's kind.
    const std::pair<int, ParameterKind> cases[] = {
        { params::filter_cutoff, ParameterKind::Continuous },   { params::filter_decimate, ParameterKind::Reserved },
        { params::filter_type, ParameterKind::Reserved },       { 4, ParameterKind::Reserved },
        { params::env_curvyness(4), ParameterKind::Continuous }, { params::env_curvyness(4) + 1, ParameterKind::Reserved },
        { params::osc_type(0), ParameterKind::Choice },         { params::osc_mod_type(2), ParameterKind::Choice },
        { params::osc_mod(1), ParameterKind::Continuous },      { params::osc_sync_to_1(0), ParameterKind::Switch },
        { params::osc_sync_to_2(0), ParameterKind::Reserved },  { 61, ParameterKind::Reserved },
        { params::osc_tune(3), ParameterKind::Reserved },       { params::osc_type(4), ParameterKind::Reserved },
        { params::lfo_rate(4), ParameterKind::Continuous },     { params::lfo_rate(4) + 1, ParameterKind::Reserved },
        { params::mod_wheel, ParameterKind::Continuous },       { params::volume, ParameterKind::Reserved },
        { params::pitch_bend_range, ParameterKind::Choice },    { params::unison_voices, ParameterKind::Choice },
        { params::unison_spread, ParameterKind::Continuous },   { 370, ParameterKind::Reserved },
        { params::saturation_type, ParameterKind::Choice },     { params::compressor_mix, ParameterKind::Continuous },
        { 404, ParameterKind::Reserved },                       { 422, ParameterKind::Reserved },
    };
    for (const auto& [index, kind] : cases)
        EXPECT_EQ(parameterKind(index), kind) << index << " " << parameterName(index);
}

// The names the first naming rule left ("param_N", "bogus N") now belong to reserved slots only.
TEST(ParameterInfo, EveryLiveParameterHasANameOfItsOwn)
{
    for (int index = 0; index < kNumParameters; ++index)
    {
        const std::string name = parameterName(index);
        // rfind with a start position of 0 can match only at the beginning, so this tests whether
        // the name starts with either placeholder prefix.
        const bool placeholder = name.rfind("param_", 0) == 0 || name.rfind("bogus ", 0) == 0;
        // Reserved slots may keep a placeholder; only automatable ones need a name of their own.
        if (isAutomatableParameter(index))
        {
            EXPECT_FALSE(placeholder) << index << " " << name;
        }
    }
}

TEST(ParameterInfo, ChoicesTakeTheirNamesOrTheirValues)
{
    struct Case
    {
        int index;
        const char* text;
        std::optional<double> value;
    };
    // Names match in any case ("Spline" gives 0.01). A number is taken only when it is one of the
    // parameter's own values ("0.02" passes; "0.03", "0.015" and "1" do not). Unison voices and
    // pitch bend also take their counts ("5" gives 0.04, "6" is refused, "12" gives 0.11). A
    // switch takes "on", "off" or a value inside its range ("0.5" passes, "2" does not). Empty
    // text and "nan" are refused.
    const Case cases[] = {
        { params::osc_type(0), "wavetable", 0.02 },  { params::osc_type(0), "Spline", 0.01 }, { params::osc_type(0), "0.02", 0.02 },
        { params::osc_type(0), "1", std::nullopt },  { params::osc_type(0), "0.03", std::nullopt }, { params::osc_type(0), "0.015", std::nullopt },
        { params::unison_voices, "1", 0.0 },         { params::unison_voices, "5", 0.04 },    { params::unison_voices, "6", std::nullopt },
        { params::unison_voices, "0.05", std::nullopt }, { params::pitch_bend_range, "12", 0.11 }, { params::pitch_bend_range, "0.24", 0.24 },
        { params::saturation_type, "quad tube", 0.04 }, { params::osc_mod_type(1), "pwm", 0.06 },
        { params::osc_sync_to_0(2), "on", 1.0 },     { params::osc_sync_to_0(2), "off", 0.0 }, { params::osc_sync_to_0(2), "0.5", 0.5 },
        { params::osc_sync_to_0(2), "2", std::nullopt }, { params::osc_type(1), "", std::nullopt }, { params::osc_type(1), "nan", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto value = choiceValueFor(c.index, c.text);
        // ASSERT leaves the test on a mismatch, so the dereferences below run only when both
        // optionals hold a value.
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.index << " '" << c.text << "'";
        if (value)
        {
            EXPECT_DOUBLE_EQ(*value, *c.value) << c.index << " '" << c.text << "'";
        }
    }
}

TEST(ParameterInfo, DisplayTextsAreInTheEditorsUnits)
{
    // Each case pairs a normalized value with the exact text the editor shows, with units and
    // rounding. osc_tune is checked on both sides, giving 18 and -18 semitones.
    const std::tuple<int, double, const char*> cases[] = {
        { params::filter_cutoff, 0.5, "5512 hz" },
        { params::env_release(0), 0.5, "1.000 sec" },
        { params::env_curvyness(0), 0.3, "30% exponential 70% linear" },
        { params::osc_tune(0), 0.75, "18 semitones" },
        { params::osc_tune(0), 0.25, "-18 semitones" },
        { params::osc_fine_tune(0), 0.25, "-0.500 semitones" },
        { params::osc_type(0), 0.01, "spline" },
        { params::unison_voices, 0.04, "5 voices" },
        { params::pitch_bend_range, 0.0, "1 semitone" },
        { params::echo_color, 0.9, "80% bright" },
        { params::reverb_color, 0.5, "neutral" },
        { params::lfo_rate(0), 1.0, "100.00 hz" },
        { params::osc_sync_to_1(0), 0.3, "on" },
        { params::chorus_mix, 0.3, "0.300" },
    };
    for (const auto& [index, value, text] : cases)
        EXPECT_EQ(parameterDisplayText(index, value), text) << index;
    // A reserved slot's range reads "does nothing", and a choice's range lists its names joined by
    // " | ".
    EXPECT_EQ(parameterRangeText(params::volume), "does nothing");
    EXPECT_EQ(parameterRangeText(params::osc_type(2)), "classic | spline | wavetable");
}

// Hosts store automation by parameter ID and index: both stay as they were, while the
// names and the automatable flags tell hosts what each slot is.
TEST(HostParameters, KeepTheirIdsAndIndicesAndHideReservedSlotsFromAutomation)
{
    OndrelAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), kNumParameters);
    for (int index = 0; index < kNumParameters; ++index)
    {
        auto* parameter = dynamic_cast<HostParameter*>(parameters[index]);
        ASSERT_NE(parameter, nullptr) << index;
        EXPECT_EQ(parameter->getIndex(), index);
        // An ID is "p" followed by the index padded with zeros to three digits, so index 71 gives
        // "p071". The literal pairs below pin that format without relying on this same expression.
        EXPECT_EQ(parameter->getParameterID(), "p" + juce::String(index).paddedLeft('0', 3));
        EXPECT_EQ(parameter->isAutomatable(), isAutomatableParameter(index)) << index;
        // getName takes a length limit, and comparing the result with the full name checks that no
        // name is cut at 100 characters.
        EXPECT_EQ(parameter->getName(100), juce::String(parameterName(index)));
    }
    const std::pair<int, const char*> ids[] = { { 0, "p000" }, { 71, "p071" }, { 368, "p368" }, { 403, "p403" }, { 422, "p422" } };
    for (const auto& [index, id] : ids)
        EXPECT_EQ(dynamic_cast<HostParameter*>(parameters[index])->getParameterID(), id);
    // Spot checks by name: three reserved slots stay hidden from automation, while unison voices
    // stays automatable under its readable name.
    EXPECT_FALSE(parameters[params::filter_type]->isAutomatable());
    EXPECT_FALSE(parameters[params::volume]->isAutomatable());
    EXPECT_FALSE(parameters[params::filter_decimate]->isAutomatable());
    EXPECT_TRUE(parameters[params::unison_voices]->isAutomatable());
    EXPECT_EQ(parameters[params::unison_voices]->getName(100), "unison voices");
}
