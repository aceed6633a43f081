/*
 * Feeds spline shapes whose points lie outside 0..1, taken from shapes::beyondTheCycle(), into a
 * processor by four routes: a loaded patch for an LFO, a loaded patch for an oscillator slot, a
 * shape file, and the editor's setters. After each route the stored array is checked to lie within
 * 0..1, a short chord is rendered and checked to be finite and at most 100 in magnitude, and for
 * the oscillator every sample of the installed wavetable is checked to be finite. patchWithShape
 * builds its patch from the processor's own saved patch, so only the one shape differs between
 * cases. The fixture's watchdog is armed with each case's name and disarmed after the last case.
 */
#include "engine/PluginProcessor.h"
#include "parameters/ModulationTypes.h"
#include "parameters/ParameterTable.h"
#include "parameters/XmlNumbers.h"
#include "persistence/PatchDocument.h"
#include "splines/InitShapes.h"
#include "splines/ShapeFixture.h"
#include "support/Rendering.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// A patch or a shape file from a stranger may put a spline point anywhere. Whatever it holds,
// the shape plays within its cycle: an LFO the matrix uses renders inside processBlock, an
// oscillator shape on the spline-to-wavetable thread, and both finish and stay finite.
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// The patch of `processor` with one shape replaced by the array as it stands, not clamped.
std::string patchWithShape(OndrelAudioProcessor& processor, int shape, bool envelope, const shapes::Array& array)
{
    // Starting from the processor's current patch keeps every other setting as the test set it,
    // such as the modulations added before the loop.
    const auto saved = processor.savePatch().toStdString();
    auto read = patch::readPatch(saved.data(), saved.size());
    EXPECT_NE(read.patch, nullptr);
    // values starts zeroed and is then overwritten from the front with the fixture's array.
    patch::SplineArray values {};
    std::copy(array.begin(), array.end(), values.begin());
    // The LFO test passes true and then reads getSplineLfo(0), so envelopeSplines is the list the
    // LFO shapes load from.
    if (envelope)
        read.patch->envelopeSplines[static_cast<size_t>(shape)] = values;
    else
        read.patch->oscillatorSplines[static_cast<size_t>(shape)] = values;
    // The values pass through writePatch unclamped, so any bringing into range seen after
    // loadPatch is done by the loader.
    return patch::writePatch(*read.patch).toStdString();
}

// Every coordinate and control point of the shape's stored form within 0..1.
::testing::AssertionResult shapeInRange(const double* values)
{
    // Point k occupies slotsPerPoint values starting at k * slotsPerPoint, and only the slots from
    // x through control2Y are checked.
    for (int k = 0; k < spline::numPoints; ++k)
        for (int s = spline::slot::x; s <= spline::slot::control2Y; ++s)
        {
            const double v = values[k * spline::slotsPerPoint + s];
            // Written as a negated range test so that NaN fails too, because every comparison with
            // NaN is false.
            if (!(v >= 0.0 && v <= 1.0))
                return ::testing::AssertionFailure() << "point " << k << " slot " << s << " holds " << v;
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult finiteAndBounded(const testsupport::StereoTake& take)
{
    // The bound of 100 is far above normal output; it catches a shape that blows up without
    // failing on loud but sane notes.
    for (const auto* channel : { &take.left, &take.right })
        for (size_t i = 0; i < channel->size(); ++i)
            if (const float v = (*channel)[i]; !std::isfinite(v) || std::abs(v) > 100.0f)
                return ::testing::AssertionFailure() << (channel == &take.left ? "left" : "right") << " in block " << i / static_cast<size_t>(block)
                                                     << ", sample " << i % static_cast<size_t>(block) << ": " << v;
    return ::testing::AssertionSuccess();
}

class HostileShapes : public ::testing::Test
{
protected:
    HostileShapes()
    {
        // Each test gets a fresh processor prepared at 48 kHz with 256-sample blocks.
        testsupport::prepare(processor, how);
        processor.setParameter(params::filter_cutoff, 0.4f);
    }

    // A few blocks of a held chord.
    ::testing::AssertionResult plays()
    {
        // 6 * 256 / 48000 is 0.032 s, so the chord is struck at time 0 and held for six blocks.
        return finiteAndBounded(testsupport::render(processor, how, testsupport::struck(0.0, { 48, 55, 64 }, 0.8f), 6 * block / rate));
    }

    // Called at the end of each case so the next case's render does not start over notes still
    // sounding from this one.
    void releaseNotes() { testsupport::ringOut(processor, how); }

    const testsupport::Rendering how { rate, block };
    OndrelAudioProcessor processor;
    testsupport::Watchdog watchdog;
};

TEST_F(HostileShapes, AnLfoTheMatrixUsesPlaysInsideItsCycle)
{
    // LFO 0 drives both the filter cutoff and oscillator 0's volume, one with a positive and one
    // with a negative amount.
    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.8f);
    processor.addModulation(modulation::oscillatorTarget(0, modulation::VolumeField), modulation::lfoSource(0), -0.5f);
    for (const auto& c : shapes::beyondTheCycle())
    {
        watchdog.arm("LFO " + c.name);
        const auto document = patchWithShape(processor, 0, true, c.array);
        // loadPatch returns an empty string on success, so any other string is an error message
        // and stops the test.
        ASSERT_EQ(processor.loadPatch(document.data(), document.size()), "") << c.name;
        EXPECT_TRUE(shapeInRange(processor.getSplineLfo(0).getShapeArray())) << c.name;
        ASSERT_TRUE(plays()) << c.name;
        // A positive table length shows the LFO built a table from whatever shape it kept after
        // loading.
        ASSERT_GT(processor.getSplineLfo(0).getEnvelope().getTableLength(), 0) << c.name;
        releaseNotes();
    }
    watchdog.disarm();
}

TEST_F(HostileShapes, AnOscillatorShapeRendersToAFiniteTable)
{
    processor.setParameter(params::osc_type(0), 0.01f); // the spline type
    for (const auto& c : shapes::beyondTheCycle())
    {
        watchdog.arm("oscillator shape " + c.name);
        const auto document = patchWithShape(processor, 0, false, c.array);
        ASSERT_EQ(processor.loadPatch(document.data(), document.size()), "") << c.name;
        EXPECT_TRUE(shapeInRange(processor.getOscillatorSplineArray(0))) << c.name;
        ASSERT_TRUE(plays()) << c.name;
        // Without waiting, the checks below could see the table from an earlier case while the
        // generator thread is still rendering this one.
        processor.waitForWaveTables(); // the generator's render of this shape is installed
        const auto& generator = processor.getSplineToWaveTableGenerator(0);
        // Equal counts are taken to mean the slot holds the render of the latest shape rather than
        // one from an earlier case.
        ASSERT_EQ(generator.getInstalledCount(), processor.getOscillatorSplineShared(0).count.load()) << c.name;
        // Frame 0 is read at each of the numLevels band-limit levels, and every sample of it must
        // be finite.
        const auto table = generator.slot().current().table;
        for (int level = 0; level < WaveTable::numLevels; ++level)
            for (int s = 0; s < WaveTable::frameLength; ++s)
                ASSERT_TRUE(std::isfinite(table->level(0, level)[s])) << c.name << ", level " << level;
        // Played a second time so the note now sounds through the newly installed table, not the
        // one in place when the first render ran.
        ASSERT_TRUE(plays()) << c.name;
        releaseNotes();
    }
    watchdog.disarm();
}

// A shape file is read into the shape it is loaded for in range, whatever it holds.
TEST_F(HostileShapes, ShapeFilesLoadInsideTheCycle)
{
    // One temporary file serves every case; replaceWithText overwrites it before each load.
    const juce::TemporaryFile file(".quorelshape");
    for (const auto& c : shapes::beyondTheCycle())
    {
        SCOPED_TRACE(c.name);
        patch::SplineArray values {};
        std::copy(c.array.begin(), c.array.end(), values.begin());
        juce::XmlElement root("Spline");
        auto* element = root.createNewChildElement("spline");
        // Only non-zero entries are written, each as a data_<index> child of the "spline" element
        // carrying its value attribute.
        for (int s = 0; s < spline::shapeBlockSize; ++s)
            if (values[static_cast<size_t>(s)] != 0.0)
                element->createNewChildElement("data_" + juce::String(s))->setAttribute("value", formatDecimal20(values[static_cast<size_t>(s)]));
        ASSERT_TRUE(file.getFile().replaceWithText(root.toString()));

        // The same file is loaded once with true, read back from LFO 1, and once with false, read
        // back from oscillator slot 2.
        ASSERT_TRUE(processor.loadSplineShape(1, true, file.getFile().getFullPathName()));
        EXPECT_TRUE(shapeInRange(processor.getSplineLfo(1).getShapeArray()));
        ASSERT_TRUE(processor.loadSplineShape(2, false, file.getFile().getFullPathName()));
        EXPECT_TRUE(shapeInRange(processor.getOscillatorSplineArray(2)));
    }
}

// The editor hands its arrays over as they are; the processor brings them into range there.
TEST_F(HostileShapes, ShapesFromTheEditorEnterInsideTheCycle)
{
    processor.setParameter(params::osc_type(0), 0.01f); // the spline type
    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(1), 0.8f);
    for (const auto& c : shapes::beyondTheCycle())
    {
        SCOPED_TRACE(c.name);
        watchdog.arm("edited shape " + c.name);
        // The fixture's array goes in unclamped; readOscillatorSplineValues then returns the
        // stored form, which must already be in range.
        processor.setOscillatorSplineValues(0, c.array.data());
        processor.setLfoShapeValues(1, c.array.data());
        shapes::Array stored {};
        processor.readOscillatorSplineValues(0, stored.data());
        EXPECT_TRUE(shapeInRange(stored.data()));
        EXPECT_TRUE(shapeInRange(processor.getSplineLfo(1).getShapeArray()));
        // Waiting here makes plays() render with the table generated from this case's shape.
        processor.waitForWaveTables();
        ASSERT_TRUE(plays());
        releaseNotes();
    }
    watchdog.disarm();
}
} // namespace
