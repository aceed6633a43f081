#include "PresetBrowserFixture.h"

#include "gui/OscillatorPanels.h"
#include "gui/WaveTableOverlays.h"
#include "parameters/ModulationTypes.h"
#include "script/FactoryExpressions.h"
#include "gui/SplineOscillatorGui.h"
#include "persistence/ShapeFiles.h"
#include "splines/InitShapes.h"
#include "splines/SplineShapeDocument.h"

#include <cstdlib>
#include <functional>

// Pictures of the editor compared with references in tests/gui/reference. After an intended
// change of the look, rewrite them with scripts/regenerate-screenshots, look at them and commit
// them with the change.
//
// Tolerance: a pixel counts as different when a channel moves by more than 40 of 255, and a
// picture passes while at most 0.5 % of its pixels differ. Text and anti-aliased edges
// rasterised by another FreeType or pixman build move single edge pixels by less than that
// and touch far fewer pixels; a changed colour, a moved or missing control or a wrong scheme
// changes thousands.
namespace
{
constexpr int channelTolerance = 40;
constexpr double maxDifferentShare = 0.005;

juce::File referenceFile(const juce::String& name)
{
    return juce::File(ONDREL_SOURCE_DIR).getChildFile("tests/gui/reference").getChildFile(name + ".png");
}

bool regenerating()
{
    const char* flag = std::getenv("ONDREL_REGENERATE_SCREENSHOTS");
    return flag != nullptr && *flag == '1';
}

void writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

// Share of pixels whose channels differ by more than the tolerance.
double differentShare(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = da.getPixelColour(x, y), q = db.getPixelColour(x, y);
            const int d = juce::jmax(std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()), std::abs(p.getBlue() - q.getBlue()));
            if (d > channelTolerance)
                ++different;
        }
    return static_cast<double>(different) / (a.getWidth() * a.getHeight());
}

void compareWithReference(const juce::String& name, const juce::Image& shot)
{
    const auto file = referenceFile(name);
    if (regenerating())
    {
        writePng(shot.convertedToFormat(juce::Image::RGB), file);
        return;
    }
    const auto reference = juce::ImageFileFormat::loadFrom(file);
    ASSERT_TRUE(reference.isValid()) << "no reference " << file.getFullPathName() << "; run scripts/regenerate-screenshots";
    ASSERT_EQ(reference.getBounds(), shot.getBounds());
    const double share = differentShare(shot, reference);
    if (share > maxDifferentShare)
        writePng(shot, juce::File::getCurrentWorkingDirectory().getChildFile("screenshot-" + name + "-actual.png"));
    EXPECT_LE(share, maxDifferentShare) << name << ": " << share * 100.0 << " % of the pixels differ";
}

// A line, a jump, a quadratic and a cubic curve, and the line to the end.
juce::String everyPointType()
{
    using T = SplinePointType;
    const SplinePointValues points[] = {
        { T::Start, 0.0, 0.5 },
        { T::Linear, 0.15, 0.1 },
        { T::Discontinuity, 0.15, 0.8 },
        { T::Quadratic, 0.45, 0.3, 0.3, 1.0 },
        { T::Cubic, 0.8, 0.6, 0.55, 0.0, 0.7, 0.95 },
        { T::Linear, 1.0, 0.5 },
    };
    std::array<double, spline::shapeBlockSize> values {};
    int k = 0;
    for (const auto& point : points)
        writeSplinePointSlots(values.data() + spline::slotsPerPoint * k++, point);
    for (; k < spline::numPoints; ++k)
        values[static_cast<size_t>(spline::slotsPerPoint * k + spline::slot::type)] = 0.1;
    return splineShapeDocument(values.data());
}

// A user data folder of its own, so the preset browser shows the factory set as shipped.
class Screenshot : public PresetBrowserFixture
{
protected:
    juce::Image shoot(juce::Rectangle<int> area)
    {
        settle();
        return editor->createComponentSnapshot(area, true, 1.0f);
    }

    // An editor opened in each of the two standard schemes, handed to shot with the suffix
    // its pictures take ("scheme-8", "scheme-0").
    void inBothSchemes(const std::function<void(const juce::String& suffix)>& shot)
    {
        for (int scheme : { 8, 0 })
        {
            SCOPED_TRACE(scheme);
            settings().setInt(EditorSettings::colorSet, scheme);
            openEditor();
            shot("scheme-" + juce::String(scheme));
            editor.reset();
        }
    }
};
} // namespace

TEST_F(Screenshot, WholeEditorInBothStandardSchemes)
{
    inBothSchemes([this](const juce::String& suffix) { compareWithReference("editor-" + suffix, shoot(editor->getLocalBounds())); });
}

TEST_F(Screenshot, EachOscillatorPanelType)
{
    openEditor();
    const auto area = mainGui().getLayout().getArea("osc0");
    const char* names[] = { "oscillator-classic", "oscillator-spline", "oscillator-wavetable" };
    for (int type = 0; type < 3; ++type)
    {
        SCOPED_TRACE(type);
        processor.getParameterHandler().setParam(params::osc_type(0), type / 100.0);
        processor.getEventAggregator()->sendEvent(OscillatorTypeChanged, 0);
        compareWithReference(names[type], shoot(area));
    }
}

TEST_F(Screenshot, PresetBrowserListingSearchingAndEditingInBothStandardSchemes)
{
    writeUserPreset("My Warm Pad.ondrelpreset", "");
    for (int scheme : { 8, 0 })
    {
        SCOPED_TRACE(scheme);
        settings().setInt(EditorSettings::colorSet, scheme);
        openEditor();
        auto& b = openBrowser();
        b.setSearchText("");
        b.getTable().selectRow(0);
        const auto suffix = "-scheme-" + juce::String(scheme);
        compareWithReference("presets-factory" + suffix, shoot(editor->getLocalBounds()));

        b.setSearchText("bass");
        compareWithReference("presets-search" + suffix, shoot(editor->getLocalBounds()));

        b.setSearchText("my warm");
        b.getTable().selectRow(0);
        b.getCommentsEditor().clear();
        type(b.getCommentsEditor(), "Slow strings for the verse. Mod wheel: vibrato.");
        compareWithReference("presets-comments" + suffix, shoot(editor->getLocalBounds()));
        b.getCommentsEditor().clear();
        b.setSearchText("");
        editor.reset();
    }
}

TEST_F(Screenshot, ModulationListWithMatrixAuxAndSlotAuxRowsInBothSchemes)
{
    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.75f);
    processor.addModulation(modulation::FilterCutoff, modulation::envelopeSource(2), -0.4f);
    processor.addModulation(modulation::oscillatorTarget(1, modulation::WaveTablePositionField), modulation::lfoSource(1), 0.3f);
    processor.addAuxModulation(0, params::filter_resonance);
    processor.addAuxModulation(params::modWheelAuxIndex, params::filter_resonance);
    processor.getParameterHandler().addAuxModToModulationList(modulation::FilterCutoff, modulation::lfoSource(0), 1);
    inBothSchemes([this](const juce::String& suffix) {
        compareWithReference("modulation-list-" + suffix, shoot(mainGui().getLayout().getArea("modmatrix")));
    });
}

TEST_F(Screenshot, ExpressionEditorSayingOkAndErrorInBothSchemes)
{
    struct Case
    {
        const char* text;
        const char* name;
    };
    const Case cases[] = { { "sin(2*pi*w)*(1-z)+z*saw(w)", "ok" }, { "sin(2*pi*w)*(1-", "error" } };
    inBothSchemes([&](const juce::String& suffix) {
        mainGui().showWaveTableEditor(0);
        settle();
        auto* overlay = dynamic_cast<WaveTableEditor*>(mainGui().getOverlay());
        ASSERT_NE(overlay, nullptr);
        for (const auto& c : cases)
        {
            overlay->getTextEditor()->setText(c.text, false);
            overlay->readTextEditor();
            compareWithReference("expression-editor-" + juce::String(c.name) + "-" + suffix,
                                 shoot(mainGui().getLayout().getArea("waveTableEditor").expanded(10)));
        }
    });
}

TEST_F(Screenshot, WaveTableDisplayAtAPositionInBothSchemes)
{
    processor.getParameterHandler().setParam(params::osc_type(0), 0.02);
    processor.getParameterHandler().setParam(params::osc_wt_pos(0), 0.6);
    processor.getParameterHandler().commitPendingChanges();
    ASSERT_TRUE(processor.changeWaveTableTo(0, "expression_" + juce::String(*MirlScript::factoryExpression("vocaly"))));
    inBothSchemes([this](const juce::String& suffix) {
        compareWithReference("wavetable-display-" + suffix, shoot(mainGui().getLayout().getArea("osc0")));
    });
}

TEST_F(Screenshot, SplineEditorsInBothStandardSchemes)
{
    // No shape files: the strips show the built-in shapes only.
    shapefiles::folder(processor.getSettings()).deleteRecursively();
    processor.getSplineLfo(0).loadShapeDocument(getInitShape("whackyshape"));
    ASSERT_TRUE(processor.loadOscillatorSplineDocument(0, everyPointType()));
    processor.getParameterHandler().setParam(params::osc_type(0), 0.01);
    processor.waitForWaveTables();
    for (int scheme : { 8, 0 })
    {
        SCOPED_TRACE(scheme);
        settings().setInt(EditorSettings::colorSet, scheme);
        openEditor();
        // LFO 1 with a selection box over the middle of its shape.
        auto& lfo = mainGui().getLfos().getLfo(0).getShapeEditor();
        Mouse::drag(lfo, { 100.0f, 5.0f }, { 250.0f, 180.0f });
        ASSERT_NE(lfo.getSelectionBox(), nullptr);
        compareWithReference("lfo-editor-selection-scheme-" + juce::String(scheme), shoot(mainGui().getLayout().getArea("lfos")));

        mainGui().showSplineOscillatorEditor(0);
        settle();
        ASSERT_NE(dynamic_cast<SplineOscillatorGui*>(mainGui().getOverlay()), nullptr);
        compareWithReference("spline-oscillator-editor-scheme-" + juce::String(scheme),
                             shoot(mainGui().getLayout().getArea("splineOscillatorEditor")));
        editor.reset();
    }
}
