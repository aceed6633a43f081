/*
 * Drives the open editor as a player would and checks the processor's state afterwards. Per-note
 * source chips are dropped onto the filter cutoff knob. The filter page's right-click menu
 * switches MPE and loads scale and keyboard-mapping files through a chooser that the test
 * replaces. Every test opens the editor through the fixture first. A drop takes its source from
 * the editor's current drag source, not from the drop details. The chooser's answer is kept and
 * called later, so file loading can be checked as a step that comes after the menu choice.
 */
#include "EditorFixture.h"

#include "engine/OndrelVoice.h"
#include "parameters/ModulationList.h"
#include "parameters/ModulationNames.h"
#include "parameters/ModulationTypes.h"
#include "persistence/SettingsKeys.h"

namespace
{
using Editor = EditorFixture;

// The page menu's entries by their text: whether each is ticked.
std::map<juce::String, bool> menuTicks(const juce::PopupMenu& menu)
{
    std::map<juce::String, bool> ticks;
    // The true argument walks submenus too; since texts are the keys, a repeated text overwrites
    // the earlier entry's tick.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        ticks[it.getItem().text] = it.getItem().isTicked;
    return ticks;
}
} // namespace

TEST_F(Editor, PerNoteSourceChipsModulateTheKnobsTheyAreDroppedOn)
{
    openEditor();
    auto& panel = mainGui().getNoteSources();
    EXPECT_TRUE(mainGui().getLayout().getArea("lfos").contains(panel.getBounds())) << "within the LFO panel's free corner";
    auto* cutoff = dynamic_cast<MirlJuceKnob*>(mainGui().findWidgetForParameter(params::filter_cutoff));
    ASSERT_NE(cutoff, nullptr);

    // Point (1,1) lies on the panel's title: it maps to -1 and has a tooltip of its own.
    EXPECT_EQ(panel.sourceAt({ 1, 1 }), -1) << "the title is no chip";
    EXPECT_TRUE(panel.tooltipAt({ 1, 1 }).startsWith("how each note is played"));
    for (int source = modulation::firstPerNoteSource; source < modulation::numSources; ++source)
    {
        SCOPED_TRACE(source);
        const auto chip = panel.chipBounds(source);
        EXPECT_EQ(panel.sourceAt(chip.getCentre()), source);
        EXPECT_TRUE(panel.getLocalBounds().contains(chip));
        EXPECT_TRUE(panel.tooltipAt(chip.getCentre()).startsWith(juce::String(modulation::ModulationSourceToName(source)) + ":"));

        editor->setDragSource(source);
        EXPECT_TRUE(GuiPage::acceptsModulation(params::filter_cutoff, source));
        // The drop details are empty, so the knob can only learn the source from the setDragSource
        // call above.
        cutoff->itemDropped({ {}, nullptr, {} });
        EXPECT_TRUE(processor.getFirstVoice().getModulationList().hasModulation(modulation::FilterCutoff, source));
        // Checking voice 31's slave 3 as well as the first voice shows that the drop reaches
        // beyond one modulation list.
        EXPECT_TRUE(processor.getVoice(31).getSlave(3).getModulationList().hasModulation(modulation::FilterCutoff, source));
        // Ending the drag each time lets the next chip start afresh.
        mainGui().dragOperationEnded({ {}, nullptr, {} });
    }
    // The display keeps the text of the last drop, so it names the final per-note source that the
    // loop dropped.
    EXPECT_EQ(processor.getEventAggregator()->getParameterDisplayText(), "random -> filter cutoff");
}

TEST_F(Editor, PageMenuSwitchesMpeAndLoadsTuningsWithoutWaiting)
{
    openEditor();
    auto& page = mainGui().getFilter();
    EXPECT_FALSE(menuTicks(page.buildRightClickMenu())["MPE"]);
    // Result 25 toggles MPE; calling it again below turns it back off.
    page.handleMenuResult(25);
    EXPECT_TRUE(processor.getMpeSetting());
    EXPECT_EQ(processor.getSettings().getIntValue(settings::mpe, 0), 1) << "a setting every instance shares";
    EXPECT_TRUE(menuTicks(page.buildRightClickMenu())["MPE"]);
    page.handleMenuResult(25);
    EXPECT_FALSE(processor.getMpeSetting());

    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const auto fifths = folder.getChildFile("fifths.scl");
    fifths.replaceWithText("Fifths\n2\n3/2\n2/1\n");
    const auto broken = folder.getChildFile("broken.scl");
    broken.replaceWithText("Broken\n2\n3/0\n2/1\n");
    const auto pitch = folder.getChildFile("432.kbm");
    pitch.replaceWithText("0\n0\n127\n60\n69\n432.0\n0\n");

    // The chooser answers later, as the real one does once the player has picked a file.
    juce::String askedFor;
    std::function<void(const juce::File&)> answer;
    // The stub records the patterns and keeps the callback instead of answering, so the test
    // decides when the file arrives.
    mainGui().getTuningFiles().setChooser([&](const juce::String&, const juce::String& patterns, std::function<void(const juce::File&)> chosen) {
        askedFor = patterns;
        answer = std::move(chosen);
    });
    const auto description = [&] { return processor.getTuningDescription(); };

    // Result 26 asks for a scale file, 27 asks for a keyboard mapping, and 28 returns to equal
    // temperament.
    page.handleMenuResult(26);
    EXPECT_EQ(askedFor, "*.scl");
    EXPECT_EQ(description(), "12-tone equal temperament") << "nothing loads before the player answers";
    answer(fifths);
    EXPECT_EQ(description(), "Fifths (fifths.scl)");
    EXPECT_EQ(processor.getEventAggregator()->getParameterDisplayText(), "tuning: Fifths (fifths.scl)");
    EXPECT_TRUE(menuTicks(page.buildRightClickMenu()).count("Tuning: Fifths (fifths.scl)"));

    page.handleMenuResult(26);
    // The broken scale's 3/0 fails to parse, so the previous tuning stays and the reason goes to
    // the display.
    answer(broken);
    EXPECT_EQ(description(), "Fifths (fifths.scl)");
    EXPECT_EQ(processor.getEventAggregator()->getParameterDisplayText(),
              "tuning not loaded: scale 'broken.scl', line 3: '3/0' has a zero denominator");

    page.handleMenuResult(26);
    answer(juce::File()); // cancelled
    EXPECT_EQ(description(), "Fifths (fifths.scl)");

    page.handleMenuResult(27);
    EXPECT_EQ(askedFor, "*.kbm");
    answer(pitch);
    // The mapping is added to the loaded scale; it does not replace it.
    EXPECT_EQ(description(), "Fifths (fifths.scl) with 432.kbm");

    page.handleMenuResult(28);
    EXPECT_EQ(description(), "12-tone equal temperament");
    EXPECT_TRUE(menuTicks(page.buildRightClickMenu())["Twelve-tone equal temperament"]);

    // An answer that comes after the editor has closed changes nothing and reaches nothing.
    page.handleMenuResult(26);
    const auto late = answer;
    // The copy keeps the callback while the editor is destroyed; calling it afterwards must leave
    // the tuning as it was.
    editor.reset();
    late(fifths);
    EXPECT_EQ(description(), "12-tone equal temperament");
}
