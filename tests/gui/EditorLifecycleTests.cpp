/*
 * Gtest cases on the editor's life cycle while the processor renders. They check that a knob drag
 * changes the rendered level and notifies the host, and that blocks keep coming while editors are
 * built, driven and destroyed. They also check that opening and closing repeatedly returns every
 * registration and shared resource, and that editors of two processors share one look-and-feel but
 * keep separate parameters. EditorResources counts editor users, so each user-count check depends
 * on which editors have been destroyed so far.
 */
#include "EditorFixture.h"

#include "gui/EditorResources.h"
#include "parameters/ModulationTypes.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace
{
using Editor = EditorFixture;

} // namespace

// Dragging the volume knob 120 pixels down lowers it by more than 0.3. The level rendered
// afterwards must be at least 20 % below the level before, and the host gets the final value
// inside a single gesture.
TEST_F(Editor, MovingAKnobChangesTheSoundAndTheHostSeesIt)
{
    openEditor();
    RecordingHost host;
    processor.addListener(&host);
    const float before = renderBlocks(processor, 40, true);
    ASSERT_GT(before, 0.0f);

    auto* volume = dynamic_cast<MirlJuceKnob*>(mainGui().findWidgetForParameter(params::osc_volume(0)));
    ASSERT_NE(volume, nullptr);
    const double start = volume->getValue();
    Mouse::drag(*volume, { 20.0f, 20.0f }, { 20.0f, 140.0f });
    EXPECT_LT(volume->getValue(), start - 0.3);

    const float after = renderBlocks(processor, 20, false);
    EXPECT_LT(after, before * 0.8f);
    processor.removeListener(&host);

    ASSERT_FALSE(host.changes.empty());
    EXPECT_EQ(host.changes.back().first, params::osc_volume(0));
    EXPECT_NEAR(host.changes.back().second, volume->getValue(), 1e-6);
    EXPECT_EQ(host.gesturesStarted, 1);
    EXPECT_EQ(host.gesturesEnded, 1);
}

TEST_F(Editor, RenderingGoesOnWhileAnEditorIsBuiltDrivenAndClosed)
{
    // RenderBeside keeps rendering the processor while the editor is exercised, recording the
    // block count, silent blocks and the longest block time.
    RenderBeside render(processor);

    for (int round = 0; round < 3; ++round)
    {
        auto& e = openEditor();
        auto& gui = mainGui();
        for (int i = 0; i < 10; ++i)
        {
            auto* knob = dynamic_cast<MirlJuceKnob*>(gui.findWidgetForParameter(params::filter_resonance));
            Mouse::drag(*knob, { 20.0f, 20.0f }, { 20.0f, 20.0f - static_cast<float>(i) });
            // Steps through misc-page menu results 100 to 108, one per iteration.
            gui.getMisc().handleMenuResult(100 + i % 9);
            // Type values cycle 0, 0.01, 0.02, so the event and tick rebuild panel 1 as classic,
            // spline and wave table in turn.
            processor.setParameter(params::osc_type(1), static_cast<float>(i % 3) / 100.0f);
            processor.getEventAggregator()->sendEvent(OscillatorTypeChanged, 1);
            // The modulation list reads and edits every voice's matrix while they render.
            processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.5f);
            tick();
            // The first row's knob is turned and the row closed only when that row has a knob.
            if (auto* row = gui.getModulationList().getList().getRows().front().get(); row->getKnob(0) != nullptr)
            {
                row->getKnob(0)->setValue(0.1 * i, juce::sendNotificationSync);
                row->onClose(0);
            }
            // A snapshot forces a full paint of the editor while blocks render.
            juce::ignoreUnused(e.createComponentSnapshot(e.getLocalBounds()));
        }
        // Destroying the editor every round puts teardown in the middle of rendering too.
        editor.reset();
    }
    render.stop();

    // More than 30 blocks, with none of them silent, shows that rendering kept running throughout.
    EXPECT_GT(render.getBlocks(), 30);
    EXPECT_EQ(render.getSilentBlocks(), 0);
    // A 256-sample block takes about a millisecond to render. One that waited for the editor
    // would take as long as the editor's work: building it, repainting it, rebuilding panels.
    // The bound leaves room for a machine busy with other tests.
    EXPECT_LT(render.getLongestMs(), 100.0);
}

// A hundred open and close cycles must leave no editor users and no open resources. The default
// look-and-feel must not be an OrvelleLookAndFeel, and the aggregator must hold the same number of
// registrations as before.
TEST_F(Editor, OpeningAndClosingAHundredTimesLeavesNothingBehind)
{
    const int registrations = processor.getEventAggregator()->getNumRegistrations();
    for (int i = 0; i < 100; ++i)
    {
        openEditor();
        editor.reset();
    }
    EXPECT_EQ(EditorResources::getNumUsers(), 0);
    EXPECT_EQ(EditorResources::getIfOpen(), nullptr);
    EXPECT_EQ(dynamic_cast<OrvelleLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ(processor.getEventAggregator()->getNumRegistrations(), registrations);
    // JUCE's leak detector reports anything else when the program ends (the test fails on it).
}

TEST_F(Editor, SeveralInstancesShareTheLookButNotTheirParameters)
{
    OndrelAudioProcessor second;
    second.prepareToPlay(sampleRate, blockSize);
    auto& first = openEditor();
    auto other = std::make_unique<OndrelAudioProcessorEditor>(second, second.getEventAggregator());
    EXPECT_EQ(EditorResources::getNumUsers(), 2);
    EXPECT_EQ(&first.getOrvelleLookAndFeel(), &other->getOrvelleLookAndFeel());

    second.setParameter(params::filter_resonance, 0.9f);
    // The second processor's change is delivered and its editor's timer is run by hand, then
    // tick() runs the fixture's update; only the second editor may show 0.9.
    second.deliverMessageThreadChanges();
    other->getMainGui().timerCallback();
    tick();
    auto resonance = [](OndrelAudioProcessorEditor& e) {
        return dynamic_cast<MirlJuceKnob*>(e.getMainGui().findWidgetForParameter(params::filter_resonance))->getValue();
    };
    EXPECT_FLOAT_EQ(static_cast<float>(resonance(*other)), 0.9f);
    EXPECT_NE(static_cast<float>(resonance(first)), 0.9f);

    // Closing the first editor drops the user count to 1 and leaves the shared look to the other
    // editor.
    editor.reset();
    EXPECT_EQ(EditorResources::getNumUsers(), 1);
    // The remaining editor still draws with the shared look.
    const auto shot = other->createComponentSnapshot(other->getLocalBounds());
    EXPECT_EQ(shot.getWidth(), 920);
    std::set<juce::uint32> colours;
    // Sampling every 7th pixel in both directions and finding more than 100 distinct colours shows
    // that the remaining editor still paints its full content at 920 wide.
    for (int y = 0; y < shot.getHeight(); y += 7)
        for (int x = 0; x < shot.getWidth(); x += 7)
            colours.insert(shot.getPixelAt(x, y).getARGB());
    EXPECT_GT(colours.size(), 100u);
    other.reset();
    EXPECT_EQ(EditorResources::getNumUsers(), 0);
}
