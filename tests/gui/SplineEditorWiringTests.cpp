#include "EditorFixture.h"

#include "OfflineRender.h"
#include "gui/ShapeFileDialogs.h"
#include "gui/SplineOscillatorGui.h"
#include "parameters/ModulationTypes.h"
#include "persistence/ShapeFiles.h"
#include "splines/InitShapes.h"
#include "splines/SplineShapeDocument.h"
#include "support/CliRunner.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <thread>

// The spline editors in the plug-in's editor: each LFO tab and each spline oscillator's
// overlay, driven by synthesised events, heard through the engine, kept in patches and shape
// files, and read by the command line.
namespace
{
using Shape = std::array<double, spline::shapeBlockSize>;

Shape documentValues(const juce::String& document)
{
    Shape values {};
    readSplineShapeDocument(document, values.data());
    return values;
}

Shape lfoShape(OndrelAudioProcessor& processor, int k)
{
    Shape values {};
    auto& lfo = processor.getSplineLfo(k);
    const juce::ScopedLock held(lfo.getLock());
    std::copy_n(lfo.getShapeArray(), values.size(), values.begin());
    return values;
}

Shape oscillatorShape(OndrelAudioProcessor& processor, int n)
{
    Shape values {};
    processor.readOscillatorSplineValues(n, values.data());
    return values;
}

Shape editorValues(SplineOscillatorEditor& editor)
{
    Shape values {};
    // The editor draws on its owner's copy, which went to the engine after the last edit.
    auto* binding = editor.findParentComponentOfClass<SplineEnvelopeGuiGroup>();
    if (binding != nullptr)
        std::copy_n(binding->getShape().getValues(), values.size(), values.begin());
    else if (auto* overlay = editor.findParentComponentOfClass<SplineOscillatorGui>())
        std::copy_n(overlay->getShape().getValues(), values.size(), values.begin());
    return values;
}

// One block of a held note (started in the first block asked for), left channel.
std::vector<float> renderBlock(OndrelAudioProcessor& processor, bool startNote, int note = 48)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    if (startNote)
        midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
    processor.processBlock(buffer, midi);
    return { buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize };
}

std::vector<float> renderSeconds(OndrelAudioProcessor& processor, double seconds, int note)
{
    std::vector<float> audio;
    const int blocks = static_cast<int>(seconds * 48000.0 / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        const auto block = renderBlock(processor, b == 0, note);
        audio.insert(audio.end(), block.begin(), block.end());
    }
    return audio;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

double rms(const std::vector<float>& audio, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < audio.size(); ++i)
        sum += static_cast<double>(audio[i]) * audio[i];
    return std::sqrt(sum / static_cast<double>(audio.size() - from));
}

// The period in samples (with a parabola through the peak) at which the signal from `from` on
// repeats best, between the two lags.
double period(const std::vector<float>& audio, size_t from, int shortest, int longest)
{
    const size_t n = audio.size() - from - static_cast<size_t>(longest) - 1;
    auto correlation = [&](int lag) {
        double sum = 0.0, energy = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            sum += static_cast<double>(audio[from + i]) * audio[from + i + static_cast<size_t>(lag)];
            energy += static_cast<double>(audio[from + i]) * audio[from + i];
        }
        return energy > 0.0 ? sum / energy : 0.0;
    };
    int best = shortest;
    double bestValue = -2.0;
    for (int lag = shortest; lag <= longest; ++lag)
        if (const double c = correlation(lag); c > bestValue)
        {
            bestValue = c;
            best = lag;
        }
    const double before = correlation(best - 1), after = correlation(best + 1);
    const double bend = before - 2.0 * bestValue + after;
    return best + (bend != 0.0 ? 0.5 * (before - after) / bend : 0.0);
}

juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

class SplineWiring : public EditorFixture
{
protected:
    SplineWiring()
    {
        g_splineEditorGridLocked = false;
        shapesFolder().deleteRecursively();
        shapedialogs::setLauncher([this](shapedialogs::Request request) {
            dialogTitles.add(request.title);
            request.finished(dialogAnswer);
        });
    }

    ~SplineWiring() override
    {
        editor.reset();
        shapedialogs::setLauncher({});
        shapesFolder().deleteRecursively();
    }

    juce::File shapesFolder() { return shapefiles::folder(processor.getSettings()); }
    SplineEnvelopeGuiGroup& lfoTab(int k) { return mainGui().getLfos().getLfo(k); }
    SplineOscillatorEditor& lfoEditor(int k) { return lfoTab(k).getShapeEditor(); }

    // Opens oscillator n's spline editor the way a user does: the spline type, then a click on
    // the panel's preview.
    SplineOscillatorGui& openOscillatorEditor(int n)
    {
        processor.getParameterHandler().setParam(params::osc_type(n), 0.01);
        processor.getEventAggregator()->sendEvent(OscillatorTypeChanged, n);
        tick();
        auto* panel = dynamic_cast<SplineOscillatorGuiGroup*>(mainGui().getOscillatorPanel(n));
        EXPECT_NE(panel, nullptr);
        panel->getPreview().mouseDown(Mouse::at(panel->getPreview(), { 20.0f, 20.0f }));
        tick();
        auto* overlay = dynamic_cast<SplineOscillatorGui*>(mainGui().getOverlay());
        EXPECT_NE(overlay, nullptr);
        return *overlay;
    }

    static void drag(juce::Component& c, juce::Point<float> from, juce::Point<float> to) { Mouse::drag(c, from, to); }

    juce::File dialogAnswer;
    juce::StringArray dialogTitles;
};
} // namespace

TEST_F(SplineWiring, AShapeDrawnOnLfoOnesTabIsHeardAtTheNextBlockAndTravelsInThePatch)
{
    // LFO 1 sweeps the cutoff here and in a twin instance that nobody edits.
    OndrelAudioProcessor twin;
    for (auto* p : { &processor, &twin })
    {
        p->prepareToPlay(48000.0, blockSize);
        p->setParameter(params::filter_cutoff, 0.3f);
        p->getSplineLfo(0).setCycleMode(1);
        p->addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.8f);
    }
    juce::MemoryBlock untouched;
    twin.getStateInformation(untouched);

    openEditor();
    // Opening the editor changes nothing the engine plays.
    EXPECT_EQ(lfoShape(processor, 0), lfoShape(twin, 0));
    for (int b = 0; b < 20; ++b)
        ASSERT_EQ(renderBlock(processor, b == 0), renderBlock(twin, b == 0)) << b;

    // The sine's lowest point, half way across the bottom edge, dragged up.
    auto& editor = lfoEditor(0);
    ASSERT_EQ(editor.getWidth(), 345);
    const float middle = editor.getWidth() / 2.0f, bottom = static_cast<float>(editor.getHeight());
    drag(editor, { middle, bottom - 2.0f }, { middle, 40.0f });
    const Shape drawn = editorValues(editor);
    EXPECT_EQ(lfoShape(processor, 0), drawn);
    EXPECT_NE(drawn, lfoShape(twin, 0));
    EXPECT_GT(largestDifference(renderBlock(processor, false), renderBlock(twin, false)), 1e-3f);

    // Saved as a patch, it comes back in another instance and plays from the command line.
    juce::MemoryBlock edited;
    processor.getStateInformation(edited);
    OndrelAudioProcessor restored;
    ASSERT_TRUE(restored.loadPatch(edited.getData(), edited.getSize()).empty());
    EXPECT_EQ(lfoShape(restored, 0), drawn);

    CliRunner cli("ondrel-spline-patch");
    cli.folder.getChildFile("edited.xml").replaceWithData(edited.getData(), edited.getSize());
    cli.folder.getChildFile("untouched.xml").replaceWithData(untouched.getData(), untouched.getSize());
    for (const char* name : { "edited", "untouched" })
    {
        const auto run = cli.run(juce::String("render --preset ") + name + ".xml --tail 2 -o " + name + ".wav");
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const auto fromCli = readWav(cli.folder.getChildFile("edited.wav"));
    const auto plain = readWav(cli.folder.getChildFile("untouched.wav"));
    const auto inProcess = renderPerformance(restored, demoPhrase(120.0), RenderSettings {});
    ASSERT_EQ(fromCli.getNumSamples(), inProcess.audio.getNumSamples());
    float largest = 0.0f, fromPlain = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < fromCli.getNumSamples(); ++i)
        {
            largest = std::max(largest, std::abs(fromCli.getSample(ch, i) - inProcess.audio.getSample(ch, i)));
            fromPlain = std::max(fromPlain, std::abs(fromCli.getSample(ch, i) - plain.getSample(ch, i)));
        }
    // A 24-bit file rounds each sample to 2^-23.
    EXPECT_LE(largest, std::ldexp(1.0f, -22));
    EXPECT_GT(fromPlain, 1e-3f);
}

TEST_F(SplineWiring, AShapeDrawnOnASplineOscillatorIsHeardAtTheNotesPitch)
{
    processor.setParameter(params::filter_cutoff, 1.0f);
    for (int n : { 1, 2 })
        processor.setParameter(params::osc_volume(n), 0.0f);
    openEditor();
    auto& overlay = openOscillatorEditor(0);
    auto& editor = overlay.getEditor();

    // A flat line plays nothing (its mean is taken away).
    ASSERT_TRUE(overlay.getShape().loadShapeFromPath("init:initshape"));
    processor.waitForWaveTables();
    EXPECT_LT(rms(renderSeconds(processor, 0.3, 57), 2400), 1e-4);

    auto* panel = dynamic_cast<SplineOscillatorGuiGroup*>(mainGui().getOscillatorPanel(0));
    ASSERT_NE(panel, nullptr);
    const auto panelBefore = panel->getPreview().getCycle();

    // Drawn: the line bent into a curve through the middle, its ends pulled down.
    const float w = static_cast<float>(editor.getWidth()), h = static_cast<float>(editor.getHeight());
    editor.mouseDoubleClick(Mouse::at(editor, { w * 0.5f, h * 0.5f }, juce::ModifierKeys::leftButtonModifier, 2));
    drag(editor, { 0.0f, 2.0f }, { 0.0f, h * 0.8f });
    EXPECT_EQ(oscillatorShape(processor, 0), editorValues(editor));
    processor.waitForWaveTables();
    const auto audio = renderSeconds(processor, 0.5, 57);
    EXPECT_GT(rms(audio, 4800), 0.01);
    // A3: 220 Hz, a period of 218.18 samples at 48 kHz.
    EXPECT_NEAR(period(audio, 4800, 150, 300), 48000.0 / 220.0, 0.5);

    // The panel's own preview follows, and the overlay shows the table the slot plays now.
    EXPECT_NE(panel->getPreview().getCycle(), panelBefore);
    EXPECT_TRUE(overlay.getPlayedTable().refresh());
    EXPECT_FALSE(overlay.getPlayedTable().getCycle().empty());
}

TEST_F(SplineWiring, AShapeFileSavedByTheEditorLoadsInAFreshInstanceAndThroughTheCommandLine)
{
    openEditor();
    auto& tab = lfoTab(1);
    mainGui().getLfos().showTab(1);
    auto& editor = tab.getShapeEditor();
    drag(editor, { 0.0f, 2.0f }, { 0.0f, 60.0f });
    const Shape drawn = editorValues(editor);

    // "Save shape", answered with a name without the extension.
    dialogAnswer = shapesFolder().getChildFile("wobble");
    editor.pointPopupMenuCallback(SplineOscillatorEditor::saveShapeItem);
    EXPECT_EQ(dialogTitles, juce::StringArray { "Save Spline shape" });
    const auto file = shapesFolder().getChildFile("wobble.quorelshape");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_FALSE(shapedialogs::isDialogOpen());

    // The strip of files and the quick-load menu list it.
    SharedExtendedTimer::instance().runDue();
    ASSERT_EQ(tab.getFilePreviews().getNumPreviews(), 1);
    EXPECT_EQ(tab.getFilePreviews().getPreview(0).getPrintableName(), "wobble");
    EXPECT_EQ(tab.getShape().getQuickLoadPaths(), juce::StringArray { file.getFullPathName() });

    OndrelAudioProcessor fresh;
    ASSERT_TRUE(fresh.loadSplineShape(3, true, file.getFullPathName()));
    EXPECT_EQ(lfoShape(fresh, 3), drawn);

    // "Load shape" into LFO 4: its tab comes to the front and the display names the shape.
    dialogAnswer = file;
    lfoEditor(3).pointPopupMenuCallback(SplineOscillatorEditor::loadShapeItem);
    EXPECT_EQ(lfoShape(processor, 3), drawn);
    EXPECT_EQ(mainGui().getLfos().getTabs().getSelected(), 3);
    EXPECT_EQ(processor.getEventAggregator()->getParameterDisplayText(), "wobble");

    // The command line takes the file where it takes a built-in shape's name.
    CliRunner cli("ondrel-spline-file");
    const auto path = file.getFullPathName();
    const auto saved = cli.run("patch save p.xml --lfo \"1=" + path + ",loop\" --osc-shape \"2=" + path + "\"");
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    juce::MemoryBlock patch;
    ASSERT_TRUE(cli.folder.getChildFile("p.xml").loadFileAsData(patch));
    OndrelAudioProcessor fromCli;
    ASSERT_TRUE(fromCli.loadPatch(patch.getData(), patch.getSize()).empty());
    EXPECT_EQ(lfoShape(fromCli, 0), drawn);
    EXPECT_EQ(fromCli.getSplineLfoCycleMode(0), 1);
    EXPECT_EQ(oscillatorShape(fromCli, 1), drawn);
    const auto rendered = cli.run("render --lfo \"1=" + path + "\" --mod \"lfo 1>filter cutoff=0.5\" -o out.wav");
    EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
}

TEST_F(SplineWiring, PreviewsLoadByDoubleClickMenuAndDropAndFilesCanBeDeleted)
{
    shapesFolder().createDirectory();
    const auto file = shapesFolder().getChildFile("steps.quorelshape");
    file.replaceWithText(getInitShape("pulse"));
    shapesFolder().getChildFile("broken.quorelshape").replaceWithText("<Spline><spline><data_1 value=\"7\"/></spline></Spline>");
    openEditor();
    auto& tab = lfoTab(0);
    ASSERT_EQ(tab.getBuiltInPreviews().getNumPreviews(), getInitShapeNames().size());
    // A shape out of range gets no preview.
    ASSERT_EQ(tab.getFilePreviews().getNumPreviews(), 1);
    auto& stored = tab.getFilePreviews().getPreview(0);
    EXPECT_EQ(stored.getName(), file.getFullPathName());

    // The strip runs down the narrow side of the panel, one square tile under the other.
    auto& builtIns = tab.getBuiltInPreviews();
    EXPECT_EQ(builtIns.getPreview(1).getBounds(), juce::Rectangle<int>(0, 40, 30, 30));

    PresetWaveShower* triangle = nullptr;
    for (int i = 0; i < builtIns.getNumPreviews(); ++i)
        if (builtIns.getPreview(i).getName() == "init:triangle")
            triangle = &builtIns.getPreview(i);
    ASSERT_NE(triangle, nullptr);
    triangle->mouseDoubleClick(Mouse::at(*triangle, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ(lfoShape(processor, 0), documentValues(getInitShape("triangle")));

    // The menu: the name as a header, load, and delete for files only.
    juce::StringArray items;
    const auto builtInMenu = triangle->buildMenu();
    for (juce::PopupMenu::MenuItemIterator it(builtInMenu); it.next();)
        items.add(it.getItem().text + (it.getItem().isEnabled ? "" : " (disabled)"));
    EXPECT_EQ(items.joinIntoString("|"), "triangle|load|delete (disabled)");
    triangle->rightClickMenuCallback(PresetWaveShower::deleteItem);

    // Dropped on the editor, a file loads like a quick load.
    auto& editor = tab.getShapeEditor();
    editor.itemDropped({ PresetWaveShower::dragDescription, &stored, {} });
    EXPECT_EQ(lfoShape(processor, 0), documentValues(getInitShape("pulse")));

    stored.rightClickMenuCallback(PresetWaveShower::deleteItem);
    EXPECT_FALSE(file.exists());
    SharedExtendedTimer::instance().runDue();
    EXPECT_EQ(tab.getFilePreviews().getNumPreviews(), 0);
    EXPECT_TRUE(getInitShape("triangle").isNotEmpty());
}

TEST_F(SplineWiring, APatchLoadShowsTheNewShapesAndForgetsTheHistory)
{
    openEditor();
    auto& editor = lfoEditor(0);
    drag(editor, { 0.0f, 2.0f }, { 0.0f, 60.0f });
    ASSERT_EQ(editor.getHistory().undoSteps(), 1u);

    OndrelAudioProcessor other;
    other.getSplineLfo(0).loadShapeDocument(getInitShape("saturated_sine"));
    juce::MemoryBlock patch;
    other.getStateInformation(patch);
    processor.setStateInformation(patch.getData(), static_cast<int>(patch.getSize()));
    tick();
    EXPECT_EQ(editorValues(editor), documentValues(getInitShape("saturated_sine")));
    EXPECT_EQ(lfoShape(processor, 0), documentValues(getInitShape("saturated_sine")));
    EXPECT_FALSE(editor.undo());
}

TEST_F(SplineWiring, TheLfoMarkerFollowsTheMostRecentlyStartedVoice)
{
    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.5f);
    processor.getSplineLfo(0).setCycleMode(1);
    processor.setLfoFreeRate(0, true);
    processor.setParameter(params::lfo_rate(0), 0.2692f); // about 2 Hz
    openEditor();
    auto& editor = lfoEditor(0);
    EXPECT_FLOAT_EQ(processor.getLfoDisplayPosition(0), -1.0f);

    std::vector<float> positions;
    for (int b = 0; b < 20; ++b)
    {
        renderBlock(processor, b == 0);
        editor.safeRepaintIfNeedRepaint();
        positions.push_back(editor.getShownPlayPosition());
    }
    // 2 Hz over 256 samples at 48 kHz: about a hundredth of a cycle per block.
    for (size_t b = 1; b < positions.size(); ++b)
    {
        EXPECT_GT(positions[b], positions[b - 1]) << b;
        EXPECT_NEAR(positions[b] - positions[b - 1], 2.0 * blockSize / 48000.0, 0.003) << b;
    }
    EXPECT_EQ(positions.back(), processor.getLfoDisplayPosition(0));
    // Another LFO that nothing uses shows no marker.
    EXPECT_FLOAT_EQ(processor.getLfoDisplayPosition(1), -1.0f);
    lfoEditor(1).safeRepaintIfNeedRepaint();
    EXPECT_FLOAT_EQ(lfoEditor(1).getShownPlayPosition(), -1.0f);
}

TEST_F(SplineWiring, RenderingNeverDropsABlockWhileSplineEditorsAreDriven)
{
    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.3f);
    processor.getParameterHandler().setParam(params::osc_type(1), 0.01);
    RenderBeside render(processor);

    openEditor();
    auto& overlay = openOscillatorEditor(1);
    const char* shapes[] = { "init:sine", "init:pulse", "init:whackyshape" };
    // Gestures until the render has played a few hundred blocks beside them.
    for (int i = 0; i < 30 || render.getBlocks() < 300; ++i)
    {
        auto& lfo = lfoEditor(0);
        const float y = 20.0f + static_cast<float>(i % 10) * 10.0f;
        drag(lfo, { 0.0f, static_cast<float>(lfo.getStartPoint()->getY()) }, { 0.0f, y });
        lfoTab(0).getShape().loadShapeFromPath(shapes[i % 3]);
        auto& oscillator = overlay.getEditor();
        oscillator.mouseDoubleClick(Mouse::at(oscillator, { 40.0f + static_cast<float>(i % 30) * 15.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier, 2));
        oscillator.undo();
        overlay.getShape().loadShapeFromPath(shapes[(i + 1) % 3]);
        tick();
    }
    render.stop();
    EXPECT_GE(render.getBlocks(), 300);
    EXPECT_EQ(render.getSilentBlocks(), 0);
}
