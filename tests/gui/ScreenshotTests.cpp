#include "PresetBrowserFixture.h"

#include "gui/OscillatorPanels.h"

#include <cstdlib>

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

// A user data folder of its own, so the preset browser shows the factory set as shipped.
class Screenshot : public PresetBrowserFixture
{
protected:
    juce::Image shoot(juce::Rectangle<int> area)
    {
        settle();
        return editor->createComponentSnapshot(area, true, 1.0f);
    }
};
} // namespace

TEST_F(Screenshot, WholeEditorInBothStandardSchemes)
{
    for (int scheme : { 8, 0 })
    {
        SCOPED_TRACE(scheme);
        settings().setInt(EditorSettings::colorSet, scheme);
        openEditor();
        compareWithReference("editor-scheme-" + juce::String(scheme), shoot(editor->getLocalBounds()));
        editor.reset();
    }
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
