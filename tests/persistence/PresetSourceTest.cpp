/*
 * Tests the text preset language: presetsource::compile turns source lines into a patch::Patch,
 * starting from a base patch that keeps whatever the source does not set. The helpers compile
 * against the default patch, read one normalized parameter, or capture the message of a
 * presetsource::Error. The tests cover parameter statements in player units, colon settings for
 * filters, note mode, oscillators and LFOs, drawn spline shapes, and matrix and aux assignments.
 * They also check the error text each kind of mistake gives.
 */
#include "persistence/PresetSource.h"

#include "parameters/ModulationTypes.h"
#include "parameters/ParameterTable.h"
#include "splines/InitShapes.h"
#include "splines/SplinePointData.h"
#include "splines/SplineShapeDocument.h"
#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
patch::Patch compile(const juce::String& source)
{
    // Every case here starts from the default patch, so a value the source leaves out is the
    // default's.
    return presetsource::compile(source, presetsource::defaultPatch());
}

double parameter(const patch::Patch& p, int index)
{
    // Indexes the patch's parameter array, which holds the normalized values the compiled
    // statements produce.
    return (*p.parameters)[static_cast<size_t>(index)];
}

// The error a source gives, or "" when it compiles.
std::string errorOf(const juce::String& source)
{
    // The compiled patch is thrown away; only whether compile throws matters.
    try
    {
        compile(source);
    }
    catch (const presetsource::Error& error)
    {
        return error.what();
    }
    return {};
}
} // namespace

TEST(PresetSource, ValuesInPlayersUnitsMapOntoTheParameters)
{
    struct Case
    {
        const char* statement;
        int index;
        double value;
    };
    // Each statement compiles alone. A unit picks the conversion, and a bare number is stored as
    // it is, as cutoff = 0.25 shows. The tune cases put 0 st at 0.5 with 72 semitones across the
    // whole range, so -12 st lands at 0.5 - 12/72, about 0.333. The 'param 404' statement sets a
    // parameter by its raw index.
    const Case cases[] = {
        { "cutoff = 5512.5 Hz", params::filter_cutoff, 0.5 },
        { "cutoff = 0.25", params::filter_cutoff, 0.25 },
        { "resonance = 40%", params::filter_resonance, 0.4 },
        { "env 1 attack = 1 s", params::env_attack(0), 0.5 },
        { "env 2 decay = 125 ms", params::env_decay(1), 0.25 },
        { "env 5 sustain = 0.3", params::env_sustain(4), 0.3 },
        { "env 3 curve = 1", params::env_curvyness(2), 1.0 },
        { "osc 1 tune = -12 st", params::osc_tune(0), 0.5 - 12.0 / 72.0 },
        { "osc 3 tune = +7 st", params::osc_tune(2), 0.5 + 7.0 / 72.0 },
        { "osc 2 fine = -10 ct", params::osc_fine_tune(1), 0.45 },
        { "osc 2 sync to 1 = on", params::osc_sync_to_0(1), 1.0 },
        { "osc 3 type = wavetable", params::osc_type(2), 0.02 },
        { "osc 1 mod type = bend plus", params::osc_mod_type(0), 0.07 },
        { "bend range = 2 st", params::pitch_bend_range, 0.01 },
        { "unison = 3", params::unison_voices, 0.02 },
        { "saturation type = quad tube", params::saturation_type, 0.04 },
        { "reverb mix = 0.3", params::reverb_mix, 0.3 },
        { "chorus depth = 0.5", params::chorus_depth, 0.5 },
        { "compressor mix = 0.6", params::compressor_mix, 0.6 },
        { "aux 2 = 0.1", params::aux2, 0.1 },
        { "param 404 = 0.2", 404, 0.2 },
        { "echo feedback = 0.45", params::echo_feedback, 0.45 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(parameter(compile(c.statement), c.index), c.value, 1e-12) << c.statement;

    // A beat division lands just below its rate at 120 bpm, so the tempo-locked LFO picks it.
    const double v = parameter(compile("lfo 2 rate = 1/4 beat"), params::lfo_rate(1));
    // Turns the stored value back into Hz with the cubic curve this test assumes for the LFO rate.
    // At 120 bpm a beat lasts 0.5 s, so a quarter beat is 0.125 s, or 8 Hz, and the result must
    // fall between 7.9 and 8 Hz.
    const double hertz = v * v * v * 99.95 + 0.05;
    EXPECT_LT(hertz, 8.0);
    EXPECT_GT(hertz, 7.9);
}

TEST(PresetSource, SettingsBesideTheParameters)
{
    // Colon settings change fields beside the parameter array. The two comment lines join with a
    // newline into one comments string.
    const auto p = compile("comment: Round bass.\n"
                           "comment: Mod wheel: filter.\n"
                           "filter: diode ladder\n"
                           "note mode: monophonic\n"
                           "osc 2: classic square\n"
                           "osc 3: wavetable\n"
                           "osc 3 table: sin(2*pi*w)*(1-z)\n"
                           "lfo 4 mode: oneshot\n"
                           "lfo 4 shape: triangle\n");
    EXPECT_EQ(p.comments, "Round bass.\nMod wheel: filter.");
    EXPECT_EQ(p.filterType, 3);
    EXPECT_EQ(p.noteMode, 2);
    EXPECT_EQ(p.classicShapes[1], 3);
    // Choosing a classic shape for osc 2 also sets its type parameter, here to 0.0. Choosing
    // 'wavetable' sets osc 3's type to the same 0.02 that the parameter statement gives.
    EXPECT_DOUBLE_EQ(parameter(p, params::osc_type(1)), 0.0);
    EXPECT_DOUBLE_EQ(parameter(p, params::osc_type(2)), 0.02);
    // An expression table is stored as a wave table name: the prefix expression_ followed by the
    // formula text.
    EXPECT_EQ(p.waveTableNames[2].value_or(""), "expression_sin(2*pi*w)*(1-z)");
    EXPECT_EQ(p.cycleModes[3], 2);
    // The expected triangle is read from the built-in init shape, so 'lfo 4 shape: triangle' must
    // copy that shape exactly.
    patch::SplineArray triangle {};
    ASSERT_TRUE(readSplineShapeDocument(getInitShape("triangle"), triangle.data()));
    EXPECT_EQ(p.envelopeSplines[3], triangle);
    // What the source leaves alone is the default patch's.
    EXPECT_DOUBLE_EQ(parameter(p, params::osc_volume(0)), parameter(presetsource::defaultPatch(), params::osc_volume(0)));
}

TEST(PresetSource, ABaseWithATuningKeepsIt)
{
    // A preset built on a patch that plays a tuning plays it too: a preset source has no
    // statement for tunings, so dropping the base's would retune the patch to equal temperament.
    auto base = presetsource::defaultPatch();
    // A scale with one pure-fifth step, parsed from Scala text; if parsing fails, the assertion
    // prints makeTuning's error.
    auto made = tuning::makeTuning("! fifths\nPure fifths\n1\n3/2\n", std::nullopt, "fifths.scl");
    ASSERT_TRUE(made.tuning.has_value()) << made.error;
    base.tuning = made.tuning;

    // The source sets only the cutoff, so the base's tuning must pass through unchanged.
    const auto p = presetsource::compile("cutoff = 0.25\n", base);
    ASSERT_TRUE(p.tuning.has_value());
    EXPECT_EQ(p.tuning->scaleText, base.tuning->scaleText);
    EXPECT_EQ(p.tuning->table.hz, base.tuning->table.hz);
    // Against the default patch there is no tuning to keep.
    EXPECT_FALSE(compile("cutoff = 0.25\n").tuning.has_value());
}

TEST(PresetSource, DrawnShapesTakeLevelsFromMinusOneAtTheBottomToOneAtTheTop)
{
    // A saw falling from the top to the bottom, written over two lines.
    const auto p = compile("osc 1 shape: start 0 1;\n"
                           "    line 1 -1\n");
    const auto& values = *p.oscillatorSplines[0];
    EXPECT_DOUBLE_EQ(values[spline::slot::y], 0.0);
    EXPECT_DOUBLE_EQ(values[spline::slotsPerPoint + spline::slot::x], 1.0);
    EXPECT_DOUBLE_EQ(values[spline::slotsPerPoint + spline::slot::y], 1.0);
    EXPECT_EQ(spline::storedInteger(values[spline::slotsPerPoint + spline::slot::type]), static_cast<int>(SplinePointType::Linear));
    // An end marker follows the last drawn point.
    EXPECT_EQ(spline::storedInteger(values[2 * spline::slotsPerPoint + spline::slot::type]), static_cast<int>(SplinePointType::EndMarker));

    // cubic takes x, a level and two control points; quad takes one control point; jump makes a
    // discontinuity. Point 1 keeps control2X 0.3, point 2's control level -1 is stored as y 1.0,
    // and point 3 is the jump.
    const auto curve = compile("lfo 1 shape: start 0 0; cubic 0.5 1 0.2 0 0.3 1; quad 0.75 -0.5 0.6 -1; jump 0.75 0.5; line 1 0");
    const auto& lfo = *curve.envelopeSplines[0];
    EXPECT_DOUBLE_EQ(lfo[spline::slotsPerPoint + spline::slot::control2X], 0.3);
    EXPECT_DOUBLE_EQ(lfo[2 * spline::slotsPerPoint + spline::slot::control1Y], 1.0);
    EXPECT_EQ(spline::storedInteger(lfo[3 * spline::slotsPerPoint + spline::slot::type]), static_cast<int>(SplinePointType::Discontinuity));
}

TEST(PresetSource, MatrixAndAuxAssignments)
{
    // env 2 > filter cutoff is written twice and must stay one entry with the later amount, 0.5.
    // The aux lines with a second '>' modulate an existing matrix entry rather than a parameter.
    const auto p = compile("mod env 2 > filter cutoff = 0.4\n"
                           "mod lfo 1 > osc 1 tune = -0.01\n"
                           "mod env 2 > filter cutoff = 0.5\n"
                           "aux 1 > resonance = 0.3\n"
                           "aux wheel > cutoff = -0.2\n"
                           "aux wheel > lfo 1 > osc 1 tune = 0.6\n"
                           "aux 3 > lfo 1 > osc 1 tune = 0.1\n");
    ASSERT_NE(p.modulationList, nullptr);
    // Matrix entries are grouped under one child per target, found by its target attribute.
    const auto* cutoff = p.modulationList->getChildByAttribute("target", juce::String(modulation::FilterCutoff));
    ASSERT_NE(cutoff, nullptr);
    ASSERT_EQ(cutoff->getNumChildElements(), 1) << "a second line for the same entry changes its amount";
    EXPECT_EQ(cutoff->getChildElement(0)->getIntAttribute("sourceID"), modulation::envelopeSource(1));
    EXPECT_FLOAT_EQ(static_cast<float>(cutoff->getChildElement(0)->getDoubleAttribute("amount")), 0.5f);

    ASSERT_NE(p.auxModulations, nullptr);
    juce::StringArray aux;
    // Plain aux assignments become auxMod children with auxSource, moddedParam and amount. The
    // expected text shows the wheel as source 4 and aux 1 as source 0.
    for (const auto* child : p.auxModulations->getChildWithTagNameIterator("auxMod"))
        aux.add(child->getStringAttribute("auxSource") + ">" + child->getStringAttribute("moddedParam") + "="
                + juce::String(child->getDoubleAttribute("amount"), 2));
    EXPECT_EQ(aux.joinIntoString(" "), "4>1=-0.20 0>2=0.30") << "sorted by parameter, then aux";
    // Aux lines that follow a matrix entry land in one slot element. The wheel (4) and aux 3 (2)
    // modulate the lfo 1 > osc 1 tune entry, and aux 1 (0) does not.
    const auto* slot = p.auxModulations->getChildByName("modulationSlotAuxModulation");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->getIntAttribute("targetTarget"), modulation::oscillatorTarget(0, modulation::TuneField));
    EXPECT_EQ(slot->getIntAttribute("isModulating_4"), 1);
    EXPECT_EQ(slot->getIntAttribute("isModulating_2"), 1);
    EXPECT_EQ(slot->getIntAttribute("isModulating_0"), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(slot->getDoubleAttribute("modulation_4")), 0.6f);
}

TEST(PresetSource, MistakesNameTheirLineAndWhatIsWrong)
{
    const std::pair<const char*, const char*> cases[] = {
        { "cutoff = 800", "line 1: expected a value within the parameter's range" },
        { "# a note\n\ncutoff = 800 kHz", "line 3: expected a cutoff in Hz" },
        { "cutof = 0.5", "unknown parameter 'cutof'" },
        { "env 6 attack = 1 s", "unknown parameter 'env 6 attack'" },
        // The host's name for LFO 2's rate; a source counts from 1.
        { "aux 1 > lfo 1 tempo = 0.2", "unknown parameter 'lfo 1 tempo' (oscillators, envelopes and LFOs count from 1" },
        { "env 1 attack = 10 s", "within the parameter's range" },
        { "osc 1 tune = 40 st", "within the parameter's range" },
        { "unison = 6", "1 to 5 voices" },
        { "filter: moog", "unknown filter 'moog'" },
        { "note mode: legato", "unknown note mode" },
        { "osc 4: classic saw", "expected osc 1 to 3" },
        { "osc 1: classic ramp", "unknown classic shape 'ramp'" },
        { "osc 1: spline saw", "expected 'classic SHAPE', 'spline' or 'wavetable'" },
        { "lfo 1 mode: sometimes", "unknown LFO mode" },
        { "lfo 1 shape: wobble", "unknown point type 'wobble'" },
        { "osc 1 shape: start 0 0; line 0.5 1", "a shape ends at x 1" },
        { "osc 1 shape: line 0 0; line 1 1", "a shape begins with 'start 0 LEVEL'" },
        { "osc 1 shape: start 0 0; line 0.6 1; line 0.4 0; line 1 0", "points move to the right" },
        { "osc 1 shape: start 0 0; quad 0.5 1 0.7 0; line 1 0", "control points lie between" },
        { "osc 1 shape: start 0 0; line 1 2", "point values lie in -1..1" },
        { "mod lfo 9 > filter cutoff = 0.5", "unknown matrix source 'lfo 9'" },
        { "mod aux 1 > filter cutoff = 0.5", "unknown matrix source 'aux 1'" },
        { "mod lfo 1 > filter cutof = 0.5", "unknown matrix target" },
        { "mod lfo 1 > filter cutoff = 2", "an amount lies in -1..1" },
        { "aux 5 > cutoff = 0.5", "aux 1..4 or the wheel" },
        { "aux 1 > aux 2 = 0.5", "cannot follow an aux controller" },
        { "aux 1 > lfo 1 > filter cutoff = 0.5", "no matrix entry 'lfo 1 > filter cutoff' to follow" },
        { "aux 5 = 0.3", "the mod wheel is the player's" },
        { "osc 1 sync to 1 = yes", "expected on or off" },
        { "just words", "cannot read 'just words'" },
    };
    // errorOf runs a second time only to print the full message when the fragment is missing.
    for (const auto& [source, message] : cases)
        EXPECT_NE(errorOf(source).find(message), std::string::npos) << source << " gave: " << errorOf(source);
    // In-range values, a matrix entry and an aux line following that entry compile together
    // without error.
    EXPECT_EQ(errorOf("cutoff = 800 Hz\nmod env 2 > filter cutoff = 0.4\naux 1 > env 2 > filter cutoff = 0.5"), "");
}
