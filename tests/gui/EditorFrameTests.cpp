/*
 * Gtest cases that open the synthesizer's editor through EditorFixture and drive it the way a user
 * or a host would. They use menu results, mouse presses on buttons and choices, knob value
 * changes, drag-and-drop of modulation sources, and patch loads taken from a second processor
 * instance. Most changes reach the editor later rather than at once: each case makes its change,
 * calls tick() to run the editor's periodic update, then inspects rebuilt panels, knob values,
 * stored settings or processor state. Choice widgets store their item id minus one, over 100 where
 * the target is a parameter: osc type item 3 stores 0.02, unison item 3 stores 0.02. Settings
 * picked from menus go to a shared file that later editors read when they open.
 */
#include "EditorFixture.h"

#include "engine/OndrelVoice.h"
#include "gui/OscillatorPanels.h"
#include "parameters/ModulationList.h"
#include "parameters/ModulationTypes.h"
#include "persistence/PropertyProxy.h"
#include "splines/InitShapes.h"
#include "support/RecordingListener.h"

#include <cmath>

namespace
{
using Editor = EditorFixture;

// Finds the widget bound to a parameter index and returns it only if it is a knob, so it yields
// null both when nothing shows the parameter and when a button or choice does; callers assert
// non-null before dereferencing.
MirlJuceKnob* knobFor(MainGui& gui, int index)
{
    return dynamic_cast<MirlJuceKnob*>(gui.findWidgetForParameter(index));
}
} // namespace

// Each case sets a size percent, and the editor scales from the 920 x 700 base: 75 % gives 690 x
// 525, 50 % gives 460 x 350, 125 % gives 1150 x 875. Only 100 % leaves the content untransformed.
// The cases run in order, so a rejected size is checked against the size left by the case before
// it.
TEST_F(Editor, ZoomFollowsGuiSizeWithinItsLimits)
{
    struct Case
    {
        // Requested percent, the width and height expected after the update, and whether the
        // content should carry a scaling transform.
        int percent, width, height;
        bool scaled;
    };
    // 300 and 5 lie outside 0.1 < s < 3: the previous size stays.
    const Case cases[] = {
        { 100, 920, 700, false }, { 75, 690, 525, true }, { 300, 690, 525, true }, { 50, 460, 350, true },
        { 5, 460, 350, true },   { 125, 1150, 875, true }, { 100, 920, 700, false },
    };
    auto& e = openEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.percent);
        settings().setInt(EditorSettings::guiSize, c.percent);
        // Storing the setting alone changes nothing; updateGuiSize reads it back and applies the
        // new bounds and transform.
        e.updateGuiSize();
        EXPECT_EQ(e.getWidth(), c.width);
        EXPECT_EQ(e.getHeight(), c.height);
        EXPECT_EQ(e.getContent().isTransformed(), c.scaled);
    }
}

TEST_F(Editor, GuiSizeMenuStoresTheSizeAndZooms)
{
    auto& e = openEditor();
    // A Gui size result stores the percent and resizes at once; the checks show 375 selecting 75 %
    // and 400 returning to 100 %, and a page other than the one used here handles the same ids.
    mainGui().getFilter().handleMenuResult(375);
    EXPECT_EQ(settings().getInt(EditorSettings::guiSize), 75);
    EXPECT_EQ(e.getWidth(), 690);
    EXPECT_EQ(e.getHeight(), 525);
    // Outside the menu's range the command is ignored.
    processor.getEventAggregator()->sendEvent(EditorContextCommand, 300);
    // The 300 command is rejected before it reaches the settings, so the stored size is still 75.
    EXPECT_EQ(settings().getInt(EditorSettings::guiSize), 75);
    mainGui().handleMenuResult(400);
    EXPECT_EQ(e.getWidth(), 920);
}

TEST_F(Editor, AFreshUserSeesSchemeEightAtFullSize)
{
    auto& e = openEditor();
    EXPECT_EQ(e.getWidth(), 920);
    // With no stored settings the editor opens with colour scheme 8, knob style 7 and knobs that
    // are not velocity-sensitive.
    EXPECT_EQ(e.getOrvelleLookAndFeel().getColorSet().getScheme(), 8);
    EXPECT_EQ(settings().getInt(EditorSettings::knobSliderStyle), 7);
    EXPECT_FALSE(knobFor(mainGui(), params::filter_cutoff)->isVelocitySensitive());
}

// Between two ticks the editor queues eight parameter changes. The ninth overflows and appears
// only when a later full refresh runs, which a LookChanged event forces here.
TEST_F(Editor, TheNinthChangeBetweenTwoTicksWaitsForAFullRefresh)
{
    openEditor();
    // Nine parameters the editor shows with knobs, in the order the store reports them.
    const int indices[] = { 1, 2, 3, 6, 10, 11, 12, 13, 14 };
    for (int index : indices)
        processor.setParameter(index, 0.123f);
    // One tick drains the queue: the first eight knobs show 0.123, index 14 keeps its old value,
    // and every queue slot reads -1 afterwards.
    tick();
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(knobFor(mainGui(), indices[i])->getValue()), 0.123f) << indices[i];
    EXPECT_NE(static_cast<float>(knobFor(mainGui(), 14)->getValue()), 0.123f);
    for (int slot : mainGui().getQueue())
        EXPECT_EQ(slot, -1);

    // LookChanged makes the next tick reload every widget from the processor, which picks up the
    // change the queue dropped.
    processor.getEventAggregator()->sendEvent(LookChanged, 1);
    tick();
    EXPECT_FLOAT_EQ(static_cast<float>(knobFor(mainGui(), 14)->getValue()), 0.123f);
}

TEST_F(Editor, ChangingTheOscillatorTypeRebuildsThePanelAtTheNextTick)
{
    openEditor();
    auto* before = mainGui().getOscillatorPanel(1);
    ASSERT_NE(dynamic_cast<ClassicOscillatorGuiGroup*>(before), nullptr);
    before->getTypeChoice()->menuItemChosen(3); // "wave table"
    EXPECT_EQ(processor.getParameterHandler().getOscillatorType(1), 2);
    // The type is already written, but the panel object is replaced only on the next tick, so the
    // old pointer stays in place until then.
    EXPECT_EQ(mainGui().getOscillatorPanel(1), before);
    tick();
    auto* after = dynamic_cast<WaveTableOscillatorGuiGroup*>(mainGui().getOscillatorPanel(1));
    ASSERT_NE(after, nullptr);
    // The rebuilt panel keeps the second slot's name and sits at fixed bounds, with its menu
    // button at a fixed spot inside it.
    EXPECT_EQ(after->getName(), "osc 2");
    EXPECT_EQ(after->getBounds(), juce::Rectangle<int>(310, 5, 300, 150));
    EXPECT_EQ(after->getMenuButton().getBounds(), juce::Rectangle<int>(250, 100, 40, 40));
}

// For each oscillator type, panel 0 has a different knob at (110, 40): type 0 binds pulse width,
// type 1 has none, type 2 binds wave table position. The test then turns the knob it found, which
// must write the parameter it reports.
TEST_F(Editor, OscillatorPanelsBindTheirKnobRow)
{
    openEditor();
    struct Case
    {
        int type;
        int indexAt110; // -1: no knob there
    };
    const Case cases[] = { { 0, params::osc_pulse_width(0) }, { 1, -1 }, { 2, params::osc_wt_pos(0) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Writing the type parameter (type / 100) does not rebuild anything; the
        // OscillatorTypeChanged event requests the rebuild, and the tick applies it.
        processor.getParameterHandler().setParam(params::osc_type(0), c.type / 100.0);
        processor.getEventAggregator()->sendEvent(OscillatorTypeChanged, 0);
        tick();
        auto* panel = mainGui().getOscillatorPanel(0);
        juce::Component* at110 = nullptr;
        for (auto* child : panel->getChildren())
            if (dynamic_cast<MirlJuceKnob*>(child) != nullptr && child->getX() == 110 && child->getY() == 40)
                at110 = child;
        if (c.indexAt110 < 0)
            EXPECT_EQ(at110, nullptr);
        else
        {
            ASSERT_NE(at110, nullptr);
            auto* knob = dynamic_cast<MirlJuceKnob*>(at110);
            EXPECT_EQ(knob->getParameterIndex(), c.indexAt110);
            // The synchronous notification makes the knob write to the processor before the next
            // line reads the value back.
            knob->setValue(0.3, juce::sendNotificationSync);
            EXPECT_FLOAT_EQ(processor.getParameter(c.indexAt110), 0.3f);
        }
        // Every oscillator type places its type choice at the same bounds.
        EXPECT_EQ(panel->getTypeChoice()->getBounds(), juce::Rectangle<int>(210, 10, 80, 14));
    }
}

TEST_F(Editor, ASplinePanelPreviewsItsOwnOscillatorsShapeTheRightWayUp)
{
    // "sine" starts at the top of the editor's grid (value +1), reaches the bottom (-1) half
    // way and climbs back. Only oscillator 2 gets it; oscillator 1's shape is still empty.
    ASSERT_TRUE(processor.loadOscillatorSplineDocument(1, getInitShape("sine")));
    // The value 0.01 selects type 1, so both of the first two slots open with spline panels.
    for (int n : { 0, 1 })
        processor.getParameterHandler().setParam(params::osc_type(n), 0.01);
    openEditor();
    auto* empty = dynamic_cast<SplineOscillatorGuiGroup*>(mainGui().getOscillatorPanel(0));
    auto* sine = dynamic_cast<SplineOscillatorGuiGroup*>(mainGui().getOscillatorPanel(1));
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(sine, nullptr);
    // Oscillator 1 has no loaded shape, so its preview has no samples at all.
    EXPECT_TRUE(empty->getPreview().getCycle().empty());

    const auto& cycle = sine->getPreview().getCycle();
    // More than 100 samples make the front, middle and extreme values meaningful within the 0.05
    // tolerance.
    ASSERT_GT(cycle.size(), 100u);
    EXPECT_NEAR(cycle.front(), 1.0f, 0.05f);
    EXPECT_NEAR(cycle[cycle.size() / 2], -1.0f, 0.05f);
    EXPECT_NEAR(*std::max_element(cycle.begin(), cycle.end()), 1.0f, 0.05f);
    EXPECT_NEAR(*std::min_element(cycle.begin(), cycle.end()), -1.0f, 0.05f);

    // +1 is drawn at the top of the preview: the curve starts there and touches the bottom
    // in the middle.
    auto& preview = sine->getPreview();
    // The snapshot renders the preview off screen; a pixel that exactly matches the accent colour
    // belongs to the curve.
    const auto shot = preview.createComponentSnapshot(preview.getLocalBounds());
    const auto accent = mainGui().getColors().get(ColorSet::accent);
    // Returns the x positions on row y whose pixel exactly equals the accent colour, in increasing
    // x, so front() is the leftmost inked column.
    auto inkedColumns = [&](int y) {
        std::vector<int> columns;
        for (int x = 0; x < shot.getWidth(); ++x)
            if (shot.getPixelAt(x, y).getARGB() == accent.getARGB())
                columns.push_back(x);
        return columns;
    };
    // Rows 6 and height - 7 are probed as the rows nearest the top and bottom edges where the
    // curve's extremes are drawn.
    const auto top = inkedColumns(6), bottom = inkedColumns(preview.getHeight() - 7);
    ASSERT_FALSE(top.empty());
    ASSERT_FALSE(bottom.empty());
    // Ink near x = 0 on the top row and near the middle, within 10 pixels, on the bottom row means
    // +1 is drawn at the top.
    EXPECT_LT(top.front(), 10);
    EXPECT_NEAR(bottom.front(), preview.getWidth() / 2, 10);
}

// A press at 90 % of the shape button's width sets shape 3 for oscillator 2 in every voice and
// enables its pulse-width knob. A press at x = 2 picks a shape that disables that knob.
TEST_F(Editor, TheShapeButtonSwitchesEveryVoiceAndSyncButtonsWriteTheirParameter)
{
    openEditor();
    auto* classic = dynamic_cast<ClassicOscillatorGuiGroup*>(mainGui().getOscillatorPanel(2));
    ASSERT_NE(classic, nullptr);
    auto& shapes = classic->getShapeButton();
    shapes.mouseDown(Mouse::at(shapes, { shapes.getWidth() * 0.9f, 5.0f }));
    for (int v = 0; v < OndrelAudioProcessor::numVoices; ++v)
        EXPECT_EQ(processor.getVoice(v).getClassicShape(2), 3);
    EXPECT_TRUE(classic->getOwnWidget(params::osc_pulse_width(2))->isEnabled());
    shapes.mouseDown(Mouse::at(shapes, { 2.0f, 5.0f }));
    EXPECT_FALSE(classic->getOwnWidget(params::osc_pulse_width(2))->isEnabled());

    auto* syncTo0 = classic->getSyncButton(0);
    ASSERT_NE(syncTo0, nullptr);
    // The panel has no sync button for its own oscillator, so index 2 returns null on panel 2.
    EXPECT_EQ(classic->getSyncButton(2), nullptr);
    // Each press toggles oscillator 2's osc_sync_to_0 parameter, from 1 to 0 and back.
    syncTo0->mouseDown(Mouse::at(*syncTo0, { 5.0f, 5.0f }));
    EXPECT_FLOAT_EQ(processor.getParameter(params::osc_sync_to_0(2)), 1.0f);
    syncTo0->mouseDown(Mouse::at(*syncTo0, { 5.0f, 5.0f }));
    EXPECT_FLOAT_EQ(processor.getParameter(params::osc_sync_to_0(2)), 0.0f);
}

// A right press with shift on a knob opens no menu. On the filter panel's background, a right
// press or a left press with shift opens one, and a plain press does not.
TEST_F(Editor, AModifiedPressOnAPanelBackgroundOpensTheMenuButNotOnAKnob)
{
    openEditor();
    auto* cutoff = knobFor(mainGui(), params::filter_cutoff);
    cutoff->mouseDown(Mouse::at(*cutoff, { 20.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier));
    cutoff->mouseUp(Mouse::at(*cutoff, { 20.0f, 20.0f }, {}));
    // dismissAllActiveMenus returns whether any menu was open, so the one call both checks for a
    // menu and closes it.
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());

    auto& filter = mainGui().getFilter();
    for (int mods : { int(juce::ModifierKeys::rightButtonModifier), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier })
    {
        filter.mouseDown(Mouse::at(filter, { 5.0f, 140.0f }, juce::ModifierKeys(mods)));
        EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
        // Dismissed menus close on the message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    filter.mouseDown(Mouse::at(filter, { 5.0f, 140.0f }));
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
}

// The effects page's right-click menu lists these items in this order, with each separator written
// as "-". Results 103 and 1 then pick scheme 3 and velocity mode, each sending one LookChanged,
// and result 22 toggles the preset browser.
TEST_F(Editor, MenuItemsChangeSchemeAndKnobModeAndAskForARefresh)
{
    openEditor();
    auto menu = mainGui().getEffects().buildRightClickMenu();
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.add(it.getItem().isSeparator ? "-" : it.getItem().text);
    EXPECT_EQ(items.joinIntoString("|"),
              "Velocity-sensitive mode|Color schema|-|Show preset browser|-|Save preset|-|Edit wavetable paths|-|MPE|"
              "Tuning: 12-tone equal temperament|-|Gui size");

    RecordingListener listener;
    listener.listenTo(processor.getEventAggregator(), LookChanged);
    auto& page = mainGui().getMisc();
    page.handleMenuResult(103);
    EXPECT_EQ(editor->getOrvelleLookAndFeel().getColorSet().getScheme(), 3);
    EXPECT_EQ(settings().getInt(EditorSettings::colorSet), 3);
    page.handleMenuResult(1);
    EXPECT_TRUE(knobFor(mainGui(), params::filter_cutoff)->isVelocitySensitive());
    EXPECT_EQ(listener.count(LookChanged), 2);

    RecordingListener browser;
    browser.listenTo(processor.getEventAggregator(), ShowPresetBrowser);
    // Result 22 toggles a state shared across pages: the call from the misc page sends
    // ShowPresetBrowser with 1, and the next call, from the filter page, sends 0.
    page.handleMenuResult(22);
    mainGui().getFilter().handleMenuResult(22);
    ASSERT_EQ(browser.received.size(), 2u);
    EXPECT_EQ(browser.received[0].second, 1);
    EXPECT_EQ(browser.received[1].second, 0);
}

// Result 24 opens the overlay on the following tick, not inside the handler. A close request
// likewise takes effect only on the tick after it.
TEST_F(Editor, EditWaveTablePathsOpensAnOverlayThatAPressOutsideCloses)
{
    openEditor();
    mainGui().getAux().handleMenuResult(24);
    EXPECT_EQ(mainGui().getOverlayName(), "");
    tick();
    EXPECT_EQ(mainGui().getOverlayName(), "EditWaveTablePathsGui");
    mainGui().requestOverlayClose();
    tick();
    EXPECT_EQ(mainGui().getOverlayName(), "");
}

// A drag of a modulation source marks the knobs that accept it after a delay. A drop then creates
// a matrix slot in the voices or, for an aux controller source, an aux assignment; a knob that is
// no target takes nothing.
TEST_F(Editor, DroppingSourcesOnKnobsCreatesModulations)
{
    openEditor();
    auto& list = processor.getFirstVoice().getModulationList();
    auto* cutoff = knobFor(mainGui(), params::filter_cutoff);
    ASSERT_NE(cutoff, nullptr);

    // Envelope 3 (k = 2) onto the cutoff: a matrix slot, source 7, target 51.
    editor->setDragSource(mainGui().getEnvelopes().getEnvelope(2).getModulationSource());
    // Starting the drag only switches on drag mode; no knob is marked yet.
    mainGui().dragOperationStarted({ {}, &mainGui().getEnvelopes().getEnvelope(2), {} });
    EXPECT_TRUE(mainGui().isModulationDragActive());
    EXPECT_FALSE(cutoff->hasInterestInCurrentDrag());
    // The knobs that accept the source are marked 25 ms after the drag starts.
    juce::Thread::sleep(30);
    // runDue fires the shared timer's callbacks whose time has passed, and one of them marks the
    // knobs that accept the source.
    SharedExtendedTimer::instance().runDue();
    EXPECT_TRUE(cutoff->hasInterestInCurrentDrag());
    // Neither an aux controller nor an envelope stage is a matrix target of its own knob.
    for (int index : { params::aux1, params::env_attack(0) })
    {
        auto* other = dynamic_cast<MirlJuceKnob*>(mainGui().findWidgetForParameter(index));
        ASSERT_NE(other, nullptr);
        EXPECT_FALSE(other->hasInterestInCurrentDrag()) << index;
    }
    // The drop writes the matrix entry into the voices' lists; the first voice and voice 31 are
    // both checked.
    cutoff->itemDropped({ {}, nullptr, {} });
    EXPECT_TRUE(list.hasModulation(modulation::FilterCutoff, 7));
    EXPECT_TRUE(processor.getVoice(31).getModulationList().hasModulation(modulation::FilterCutoff, 7));

    // The glide time is no matrix target: no mark, and a drop does nothing.
    auto* glide = knobFor(mainGui(), params::glide);
    EXPECT_FALSE(glide->hasInterestInCurrentDrag());
    // Comparing the slot count before and after shows that the drop on glide adds nothing.
    const auto slotsBefore = list.getSlots().size();
    glide->itemDropped({ {}, nullptr, {} });
    EXPECT_EQ(list.getSlots().size(), slotsBefore);

    // The mod wheel onto the resonance: an aux assignment, not a matrix slot.
    editor->setDragSource(mainGui().getAux().getController(4).getModulationSource());
    auto* resonance = knobFor(mainGui(), params::filter_resonance);
    // The aux source is set without a new drag start. The drop makes one aux assignment of amount
    // 1 at the mod wheel index, leaves the matrix without a resonance entry, and names the route
    // on the display.
    resonance->itemDropped({ {}, nullptr, {} });
    const auto aux = processor.getParameterHandler().getAuxModulationForModdedParam(params::filter_resonance);
    ASSERT_EQ(aux.size(), 1u);
    EXPECT_EQ(aux[0].auxIndex, params::modWheelAuxIndex);
    EXPECT_FLOAT_EQ(aux[0].amount, 1.0f);
    EXPECT_FALSE(list.isTargetModulated(modulation::FilterResonance));
    EXPECT_EQ(processor.getEventAggregator()->getParameterDisplayText(), "mod wheel -> filter resonance");

    // Ending the drag resets the source to -1 and removes every mark.
    mainGui().dragOperationEnded({ {}, nullptr, {} });
    EXPECT_EQ(editor->getDragSource(), -1);
    EXPECT_FALSE(cutoff->hasInterestInCurrentDrag());
}

// Each knob formats its own text on the shared display. Cutoff 0.5 reads 5512 hz. Glide at 1.0 has
// a text of its own, while 0.999 falls back to three decimals. Colour knobs count from neutral at
// 0.5: reverb 0.25 is (0.5 - 0.25) / 0.5 = 50 % dark, echo 0.9 is (0.9 - 0.5) / 0.5 = 80 % bright.
TEST_F(Editor, KnobsWriteTheirTextsToTheDisplay)
{
    openEditor();
    auto display = [&] { return juce::String(processor.getEventAggregator()->getParameterDisplayText()); };
    struct Case
    {
        int index;
        double value;
        const char* text;
    };
    const Case cases[] = {
        { params::filter_cutoff, 0.5, "5512 hz" },
        { params::glide, 1.0, "that's so much glide it will get slippery" },
        { params::glide, 0.999, "0.999" },
        { params::reverb_color, 0.25, "50% dark" },
        { params::reverb_color, 0.5, "neutral" },
        { params::echo_color, 0.9, "80% bright" },
        { params::chorus_depth, 0.3, "0.300" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto* knob = knobFor(mainGui(), c.index);
        ASSERT_NE(knob, nullptr);
        knob->setValue(c.value, juce::sendNotificationSync);
        EXPECT_EQ(display(), c.text);
    }

    // The LFO rate: hertz while "bpm" is off, a tempo fraction while it is on.
    auto& lfo = mainGui().getLfos().getLfo(0);
    auto& bpm = lfo.getBpmButton();
    // The bpm toggle is switched off first if it is on, so that the rate reads in hertz.
    if (bpm.getToggleState())
        bpm.mouseDown(Mouse::at(bpm, { 5.0f, 5.0f }));
    knobFor(mainGui(), params::lfo_rate(0))->setValue(1.0, juce::sendNotificationSync);
    // With bpm off, rate 1.0 reads 100.00 hz. Pressing bpm rewrites the display in bpm and turns
    // off free-rate mode.
    EXPECT_EQ(display(), "100.00 hz");
    bpm.mouseDown(Mouse::at(bpm, { 5.0f, 5.0f }));
    EXPECT_TRUE(display().endsWith(" bpm"));
    EXPECT_FALSE(processor.isLfoFreeRate(0));
}

// Item 4 sets cycle mode 3 on LFO 3 and leaves LFO 0 at 0. The range control's left part selects
// unipolar and its right part bipolar, and the change marks the LFO as changed.
TEST_F(Editor, TheLfoPanelSetsCycleModeAndRangeOfItsLfo)
{
    openEditor();
    auto& lfo = mainGui().getLfos().getLfo(3);
    lfo.getCycleMode().menuItemChosen(4); // "Free running"
    EXPECT_EQ(processor.getSplineLfoCycleMode(3), 3);
    EXPECT_EQ(processor.getSplineLfoCycleMode(0), 0);

    auto& range = lfo.getRange();
    // This runs before the press, so a change mark seen afterwards comes from the press.
    processor.getSplineLfo(3).refreshIfChanged(192000.0);
    range.mouseDown(Mouse::at(range, { 5.0f, 10.0f })); // "0..1"
    EXPECT_TRUE(processor.getSplineLfo(3).getEnvelope().isUnipolar());
    EXPECT_TRUE(processor.getSplineLfo(3).isMarkedChanged());
    range.mouseDown(Mouse::at(range, { 70.0f, 10.0f })); // "-1..1"
    EXPECT_FALSE(processor.getSplineLfo(3).getEnvelope().isUnipolar());
}

// Glide is enabled in monophonic note mode and disabled in retrigger mode. Unison spread is
// enabled at unison item 3 and disabled at item 1. The choices store item minus one over 100, so
// unison 3 gives 0.02 and pitch bend 12 gives 0.11.
TEST_F(Editor, NoteModeAndUnisonEnableGlideAndSpread)
{
    openEditor();
    auto& misc = mainGui().getMisc();
    auto* glide = knobFor(mainGui(), params::glide);
    auto* spread = knobFor(mainGui(), params::unison_spread);
    misc.getNoteModeChoice().menuItemChosen(2); // retrigger
    EXPECT_FALSE(glide->isEnabled());
    misc.getNoteModeChoice().menuItemChosen(3); // monophonic
    EXPECT_TRUE(glide->isEnabled());
    EXPECT_EQ(processor.getSynthesizer().getRequestedNoteMode(), 2);

    misc.getUnisonChoice().menuItemChosen(1);
    EXPECT_FALSE(spread->isEnabled());
    misc.getUnisonChoice().menuItemChosen(3);
    EXPECT_TRUE(spread->isEnabled());
    EXPECT_FLOAT_EQ(processor.getParameter(params::unison_voices), 0.02f);

    misc.getPitchBendChoice().menuItemChosen(12);
    EXPECT_FLOAT_EQ(processor.getParameter(params::pitch_bend_range), 0.11f);
    EXPECT_EQ(processor.getEventAggregator()->getParameterDisplayText(), "pitch bend 12");
    // pitchWheelSemitones scales a wheel position by the stored range; a full wheel at 0.11 gives
    // 12 semitones.
    EXPECT_DOUBLE_EQ(MiscGuiGroup::pitchWheelSemitones(1.0, 0.11), 12.0);
}

TEST_F(Editor, APatchLoadShowsInEveryPanelAtTheNextTick)
{
    // The patch comes from another instance: new oscillator types and more changed values than
    // the change queue holds, across every panel.
    OndrelAudioProcessor source;
    auto& handler = source.getParameterHandler();
    handler.setParam(params::osc_type(0), 0.02); // wave table
    handler.setParam(params::osc_type(1), 0.01); // spline
    // Fifteen indices, more than the queue's eight slots, spread over the oscillators, envelopes,
    // filter, LFO, aux, misc and effects panels.
    const int changed[] = {
        params::osc_wt_pos(0), params::osc_volume(1),   params::osc_pulse_width(2), params::osc_tune(2), params::env_attack(0),
        params::env_release(0), params::filter_cutoff,   params::filter_resonance,   params::lfo_rate(0), params::aux1,
        params::glide,          params::chorus_depth,    params::compressor_threshold, params::echo_mix, params::reverb_mix,
    };
    float value = 0.17f;
    for (int index : changed)
    {
        source.setParameter(index, value);
        // Each value steps by 0.29 modulo 0.9, plus 0.05, which keeps it in [0.05, 0.95): 0.17,
        // 0.51, 0.85, 0.29 and so on, so neighbouring knobs get different values.
        value = std::fmod(value + 0.29f, 0.9f) + 0.05f;
    }
    // These two overrides replace the stepped values, so echo mix is 0 after the load.
    source.setParameter(params::echo_mix, 0.0f);
    source.setParameter(params::reverb_mix, 0.3f);
    juce::MemoryBlock patch;
    source.getStateInformation(patch);

    openEditor();
    auto& effects = mainGui().getEffects();
    // Section 1 is unfolded before the load, so its folded state afterwards comes from the patch.
    effects.getSection(1).setUnfolded(true);
    effects.placeComponents();
    auto* oldPanel = mainGui().getOscillatorPanel(0);
    // Loading state leaves the panels untouched; the next tick swaps the oscillator panels and
    // refreshes the knobs.
    processor.setStateInformation(patch.getData(), static_cast<int>(patch.getSize()));
    EXPECT_EQ(mainGui().getOscillatorPanel(0), oldPanel);
    tick();

    EXPECT_NE(dynamic_cast<WaveTableOscillatorGuiGroup*>(mainGui().getOscillatorPanel(0)), nullptr);
    EXPECT_NE(dynamic_cast<SplineOscillatorGuiGroup*>(mainGui().getOscillatorPanel(1)), nullptr);
    EXPECT_NE(dynamic_cast<ClassicOscillatorGuiGroup*>(mainGui().getOscillatorPanel(2)), nullptr);
    for (int index : changed)
    {
        SCOPED_TRACE(parameterName(index));
        auto* knob = knobFor(mainGui(), index);
        ASSERT_NE(knob, nullptr);
        EXPECT_FLOAT_EQ(static_cast<float>(knob->getValue()), source.getParameter(index));
    }
    // And nothing else the editor shows is left from the old patch.
    for (int index = 0; index < kNumParameters; ++index)
        if (auto* knob = knobFor(mainGui(), index))
            EXPECT_FLOAT_EQ(static_cast<float>(knob->getValue()), processor.getParameter(index)) << index;

    // The effects that are off fold; the fold state outlives the editor.
    EXPECT_TRUE(effects.getSection(0).isUnfolded());
    EXPECT_FALSE(effects.getSection(1).isUnfolded());
    // A folded section shrinks to 30 wide and sits one sectionGap to the right of section 0.
    EXPECT_EQ(effects.getSection(1).getWidth(), 30);
    EXPECT_EQ(effects.getSection(1).getX(), effects.getSection(0).getRight() + EffectsGuiGroup::sectionGap);
    // Destroying the editor and opening a new one checks that the fold state is kept outside the
    // editor.
    editor.reset();
    openEditor();
    EXPECT_FALSE(mainGui().getEffects().getSection(1).isUnfolded());
    EXPECT_TRUE(mainGui().getEffects().getSection(0).isUnfolded());
}

TEST_F(Editor, MenuChoicesReachTheSettingsFileAtOnceAndTheNextEditorOpensWithThem)
{
    // Parses the settings file as XML and returns the val attribute of the entry whose name
    // attribute equals key. It returns "(missing)" when the file does not parse or has no such
    // entry.
    const auto onDisk = [](const char* key) {
        const auto xml = juce::parseXML(PropertyProxy::getSettingsFile());
        const auto* entry = xml != nullptr ? xml->getChildByAttribute("name", key) : nullptr;
        return entry != nullptr ? entry->getStringAttribute("val") : juce::String("(missing)");
    };
    openEditor();
    mainGui().getFilter().handleMenuResult(375); // "Gui size" 75 %
    mainGui().getMisc().handleMenuResult(103);   // scheme 3
    mainGui().getMisc().handleMenuResult(1);     // velocity-sensitive knobs
    // The values are on disk right after the menu results, with no save call and no editor close
    // in between.
    EXPECT_EQ(onDisk("gui_size"), "75");
    EXPECT_EQ(onDisk("color_set"), "3");
    EXPECT_EQ(onDisk("knobVelocitySensitive"), "1");

    // The last editor going takes the shared look with it, so the next one reads the scheme
    // from the settings rather than inheriting it.
    editor.reset();
    ASSERT_EQ(EditorResources::getNumUsers(), 0);
    OndrelAudioProcessor second;
    second.prepareToPlay(48000.0, 256);
    {
        // An editor for a second processor opens at 75 % (690 x 525), with scheme 3 and
        // velocity-sensitive knobs, all read from the file.
        OndrelAudioProcessorEditor other(second, second.getEventAggregator());
        EXPECT_EQ(other.getWidth(), 690);
        EXPECT_EQ(other.getHeight(), 525);
        EXPECT_EQ(other.getOrvelleLookAndFeel().getColorSet().getScheme(), 3);
        EXPECT_TRUE(knobFor(other.getMainGui(), params::filter_cutoff)->isVelocitySensitive());
    }

    // A scheme another process wrote since is picked up when an editor opens.
    {
        // A separate PropertiesFile on the same path writes scheme 5 and saves, the way another
        // process would.
        juce::PropertiesFile elsewhere(PropertyProxy::getSettingsFile(), {});
        elsewhere.setValue("color_set", 5);
        ASSERT_TRUE(elsewhere.save());
    }
    // The third editor takes scheme 5 from the file, while its size stays at 75 %.
    OndrelAudioProcessorEditor third(second, second.getEventAggregator());
    EXPECT_EQ(third.getOrvelleLookAndFeel().getColorSet().getScheme(), 5);
    EXPECT_EQ(third.getWidth(), 690);
}

TEST(Meters, LevelAndGainReductionMapToBarLengths)
{
    struct Case
    {
        float peak, fraction;
    };
    const Case levels[] = { { 0.0f, 0.0f }, { 0.001f, 0.0f }, { 1.0f, 60.0f / 66.0f }, { 0.1f, 40.0f / 66.0f }, { 4.0f, 1.0f }, { -1.0f, 0.0f } };
    for (const auto& c : levels)
        EXPECT_NEAR(VuMeter::levelToFraction(c.peak), c.fraction, 1e-5f) << c.peak;
    const Case gains[] = { { 1.0f, 0.0f }, { 0.5f, 6.0206f / 24.0f }, { 0.0631f, 1.0f }, { 0.0f, 1.0f } };
    for (const auto& c : gains)
        EXPECT_NEAR(CompressorIndicator::reductionFraction(c.peak), c.fraction, 1e-3f) << c.peak;
}

// A loaded patch's LFO cycle mode reaches the choice on the next tick. A later click steps from
// the index the choice shows, not from the 0 it showed before the load.
TEST_F(Editor, APatchLoadShowsEachLfosCycleModeAndTheNextClickStepsFromIt)
{
    OndrelAudioProcessor source;
    source.getSplineLfo(2).setCycleMode(3); // "Free running"
    juce::MemoryBlock patch;
    source.getStateInformation(patch);

    openEditor();
    auto& lfo = mainGui().getLfos().getLfo(2);
    EXPECT_EQ(lfo.getCycleMode().getIndex(), 0);
    processor.setStateInformation(patch.getData(), static_cast<int>(patch.getSize()));
    ASSERT_EQ(processor.getSplineLfoCycleMode(2), 3);
    tick();
    EXPECT_EQ(lfo.getCycleMode().getIndex(), 3);

    // A click on the right half steps on from what is shown: 3 wraps to 0.
    auto& choice = lfo.getCycleMode();
    // A press 3 pixels from the right edge steps forward; from mode 3 it wraps to 0, so there are
    // four modes.
    choice.mouseDown(Mouse::at(choice, { choice.getWidth() - 3.0f, 5.0f }));
    EXPECT_EQ(processor.getSplineLfoCycleMode(2), 0);
}

TEST_F(Editor, ClosingAnOverlayLeavesThePresetBrowserAndItsToggleAlone)
{
    openEditor();
    auto& page = mainGui().getFilter();
    page.handleMenuResult(22); // "Show preset browser"
    tick();
    ASSERT_NE(mainGui().getPresetBrowser(), nullptr);

    page.handleMenuResult(24); // "Edit wavetable paths"
    tick();
    mainGui().requestOverlayClose();
    tick();
    EXPECT_EQ(mainGui().getOverlayName(), "");
    // Closing the wavetable overlay leaves the preset browser and its toggle as they were.
    EXPECT_NE(mainGui().getPresetBrowser(), nullptr);
    EXPECT_TRUE(mainGui().getShowPresetBrowserToggle());

    // One choice hides it, the next shows it again.
    page.handleMenuResult(22);
    tick();
    EXPECT_EQ(mainGui().getPresetBrowser(), nullptr);
    page.handleMenuResult(22);
    tick();
    EXPECT_NE(mainGui().getPresetBrowser(), nullptr);
}

// Choosing wave table sends the host one change of osc_type(1) to 0.02, wrapped in a single begin
// and end gesture. Later host calls to setParameter swap the panel and its choice index, and
// repeating the same value keeps the same panel object.
TEST_F(Editor, TheOscillatorTypeReachesTheHostAndFollowsItsAutomation)
{
    openEditor();
    RecordingHost host;
    processor.addListener(&host);
    mainGui().getOscillatorPanel(1)->getTypeChoice()->menuItemChosen(3); // "wave table"
    processor.removeListener(&host);
    ASSERT_FALSE(host.changes.empty());
    EXPECT_EQ(host.changes.back().first, params::osc_type(1));
    EXPECT_FLOAT_EQ(host.changes.back().second, 0.02f);
    EXPECT_EQ(host.gesturesStarted, 1);
    EXPECT_EQ(host.gesturesEnded, 1);
    tick();
    EXPECT_NE(dynamic_cast<WaveTableOscillatorGuiGroup*>(mainGui().getOscillatorPanel(1)), nullptr);

    // Host automation, as a host sends it: the panel and its choice follow.
    processor.setParameter(params::osc_type(1), 0.01f);
    tick();
    auto* spline = dynamic_cast<SplineOscillatorGuiGroup*>(mainGui().getOscillatorPanel(1));
    ASSERT_NE(spline, nullptr);
    EXPECT_EQ(spline->getTypeChoice()->getIndex(), 1);
    // A value the panel already shows rebuilds nothing.
    processor.setParameter(params::osc_type(1), 0.01f);
    tick();
    EXPECT_EQ(mainGui().getOscillatorPanel(1), spline);
}

// All sections are folded and then all unfolded. In both states the title area is at least 16 wide
// and full height, overlaps no section, and every section ends inside the group.
TEST_F(Editor, TheEffectsTitleStaysClearOfTheSectionsFoldedOrNot)
{
    openEditor();
    auto& effects = mainGui().getEffects();
    for (bool unfolded : { false, true })
    {
        SCOPED_TRACE(unfolded);
        for (int i = 0; i < EffectsGuiGroup::numSections; ++i)
            effects.getSection(i).setUnfolded(unfolded);
        effects.placeComponents();
        const auto title = effects.getTitleArea();
        EXPECT_GE(title.getWidth(), 16);
        EXPECT_EQ(title.getHeight(), effects.getHeight());
        for (int i = 0; i < EffectsGuiGroup::numSections; ++i)
        {
            const auto section = effects.getSection(i).getBounds();
            EXPECT_FALSE(section.intersects(title)) << i;
            EXPECT_LE(section.getRight(), effects.getWidth()) << i;
        }
    }
}
