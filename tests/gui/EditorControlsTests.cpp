// The editor as a player uses it in the first hour: values beside the knob in hand, the output
// volume, the wheels, the Standalone's keyboard, and controls that stand clear of each other.

#include "EditorFixture.h"

#include "engine/ParameterInfo.h"
#include "gui/EditorWithKeyboard.h"
#include "gui/KnobValueBubble.h"

#include <cmath>

namespace
{
using Editor = EditorFixture;

MirlJuceKnob* knobFor(MainGui& gui, int index)
{
    return dynamic_cast<MirlJuceKnob*>(gui.findWidgetForParameter(index));
}

juce::Rectangle<int> areaIn(juce::Component& root, juce::Component& c)
{
    return root.getLocalArea(&c, c.getLocalBounds());
}

// The RMS of the last of a few blocks with a note held from the first.
float levelOfANote(OndrelAudioProcessor& processor)
{
    const float rms = renderBlocks(processor, 40, true);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    for (int b = 0; b < 100; ++b)
        processor.processBlock(buffer, off), off.clear();
    return rms;
}

struct RecordingSink
{
    std::vector<juce::MidiMessage> messages;
    std::function<void(const juce::MidiMessage&)> sink() { return [this](const juce::MidiMessage& m) { messages.push_back(m); }; }
};
} // namespace

// Hovered or dragged, a knob shows its value text beside it: the text of the parameter in
// the editor's unit, following the drag, gone when the mouse leaves.
TEST_F(Editor, AKnobShowsItsValueBesideItWhileHoveredOrDragged)
{
    openEditor();
    auto& bubble = mainGui().getKnobValueBubble();
    auto& effects = mainGui().getEffects();
    for (int s = 0; s < EffectsGuiGroup::numSections; ++s)
        effects.getSection(s).setUnfolded(true);
    effects.placeComponents();
    struct Case
    {
        int index;
        double value;
    };
    const Case cases[] = { { params::filter_cutoff, 0.5 }, { params::env_attack(0), 0.5 }, { params::osc_tune(0), 0.75 },
                           { params::reverb_color, 0.25 }, { params::glide, 1.0 } };
    for (const auto& c : cases)
    {
        auto* knob = knobFor(mainGui(), c.index);
        ASSERT_NE(knob, nullptr) << c.index;
        knob->setValue(c.value, juce::dontSendNotification);
        knob->mouseEnter(Mouse::at(*knob, { 10.0f, 10.0f }, {}));
        ASSERT_TRUE(bubble.isShowingFor(*knob)) << c.index;
        const auto expected = c.index == params::glide ? juce::String("that's so much glide it will get slippery")
                                                      : juce::String(parameterDisplayText(c.index, c.value));
        EXPECT_EQ(bubble.getText(), expected);
        // Beside the knob, not on it.
        const auto knobArea = areaIn(mainGui(), *knob);
        EXPECT_FALSE(bubble.getBounds().intersects(knobArea)) << expected;
        EXPECT_TRUE(mainGui().getLocalBounds().contains(bubble.getBounds())) << expected;
        EXPECT_LT(std::abs(bubble.getBounds().getCentreY() - knobArea.getCentreY()), 3);
        knob->mouseExit(Mouse::at(*knob, { 60.0f, 60.0f }, {}));
        EXPECT_FALSE(bubble.isVisible()) << expected;
    }

    // Dragged: the text follows the value, and stays while the mouse leaves mid-drag.
    auto* cutoff = knobFor(mainGui(), params::filter_cutoff);
    cutoff->setValue(0.5, juce::dontSendNotification);
    cutoff->mouseDown(Mouse::at(*cutoff, { 20.0f, 20.0f }));
    cutoff->mouseDrag(Mouse::at(*cutoff, { 20.0f, 80.0f }, juce::ModifierKeys::leftButtonModifier, 1, { 20.0f, 20.0f }));
    ASSERT_TRUE(bubble.isShowingFor(*cutoff));
    EXPECT_LT(cutoff->getValue(), 0.5);
    EXPECT_EQ(bubble.getText(), juce::String(parameterDisplayText(params::filter_cutoff, cutoff->getValue())));
    cutoff->mouseUp(Mouse::at(*cutoff, { 20.0f, 80.0f }, {}, 1, { 20.0f, 20.0f }));
    EXPECT_FALSE(bubble.isVisible());

    // A knob at the page's right edge shows it on its left.
    auto* mix = knobFor(mainGui(), params::compressor_mix);
    ASSERT_NE(mix, nullptr);
    mix->mouseEnter(Mouse::at(*mix, { 5.0f, 5.0f }, {}));
    ASSERT_TRUE(bubble.isShowingFor(*mix));
    EXPECT_LE(bubble.getRight(), areaIn(mainGui(), *mix).getX());
    EXPECT_TRUE(mainGui().getLocalBounds().contains(bubble.getBounds()));
}

TEST_F(Editor, TheVolumeKnobSetsTheOutputLevel)
{
    openEditor();
    auto* volume = findNamed<MirlJuceKnob>(mainGui().getMisc(), "volume");
    ASSERT_NE(volume, nullptr);
    EXPECT_FLOAT_EQ(static_cast<float>(volume->getValue()), processor.getOutputGain());
    const float before = levelOfANote(processor);
    ASSERT_GT(before, 0.0f);

    // Dragged down to a quarter of the way: the output follows, in proportion to the gain.
    const float gainBefore = processor.getOutputGain();
    Mouse::drag(*volume, { 18.0f, 18.0f }, { 18.0f, 18.0f + 60.0f });
    const float gainAfter = processor.getOutputGain();
    EXPECT_LT(gainAfter, gainBefore * 0.8f);
    EXPECT_FLOAT_EQ(gainAfter, static_cast<float>(volume->getValue()));
    const float after = levelOfANote(processor);
    EXPECT_NEAR(after / before, gainAfter / gainBefore, 0.01f);
}

TEST_F(Editor, ThePitchWheelSpringsBackAndTheWheelsPlayWhereTheWindowTakesMidi)
{
    openEditor();
    RecordingSink recorded;
    editor->setMidiSink(recorded.sink());
    auto& wheel = mainGui().getMisc().getPitchWheel();
    Mouse::drag(wheel, { 8.0f, 24.0f }, { 8.0f, 4.0f });
    EXPECT_FLOAT_EQ(wheel.getPosition(), 0.5f) << "released, the pitch wheel is back in the middle";
    ASSERT_GE(recorded.messages.size(), 2u);
    EXPECT_TRUE(recorded.messages.front().isPitchWheel());
    const auto& highest = *std::max_element(recorded.messages.begin(), recorded.messages.end(), [](const auto& a, const auto& b) {
        return a.getPitchWheelValue() < b.getPitchWheelValue();
    });
    EXPECT_EQ(highest.getPitchWheelValue(), 16383);
    EXPECT_EQ(recorded.messages.back().getPitchWheelValue(), 8192);

    // The mod wheel stays where it is left.
    recorded.messages.clear();
    auto& mod = mainGui().getMisc().getModWheel();
    Mouse::drag(mod, { 8.0f, 40.0f }, { 8.0f, 24.0f });
    EXPECT_NEAR(mod.getPosition(), 0.5f, 0.05f);
    ASSERT_FALSE(recorded.messages.empty());
    EXPECT_TRUE(recorded.messages.back().isControllerOfType(1));
    EXPECT_NEAR(recorded.messages.back().getControllerValue(), 64, 4);

    // In a plug-in host the wheels only show what the host plays.
    editor->setMidiSink({});
    recorded.messages.clear();
    Mouse::drag(wheel, { 8.0f, 24.0f }, { 8.0f, 40.0f });
    EXPECT_TRUE(recorded.messages.empty());
    EXPECT_FLOAT_EQ(wheel.getPosition(), 0.5f);
}

// The Standalone shows a keyboard under the editor; it plays by mouse, and follows the zoom.
TEST_F(Editor, TheStandalonesKeyboardPlaysNotesAndFollowsTheEditorsSize)
{
    RecordingSink recorded;
    EditorWithKeyboard window(std::make_unique<OndrelAudioProcessorEditor>(processor, processor.getEventAggregator()), recorded.sink());
    // A key is found under the mouse only in a window on the screen.
    window.addToDesktop(0);
    window.setVisible(true);
    EXPECT_EQ(window.getWidth(), 920);
    EXPECT_EQ(window.getHeight(), 700 + EditorWithKeyboard::keyboardHeight);
    auto& keys = window.getKeyboard();
    EXPECT_EQ(keys.getBounds(), juce::Rectangle<int>(0, 700, 920, EditorWithKeyboard::keyboardHeight));

    // The lower half of a key is white-key only: the first white key is the lowest C.
    const auto c2 = keys.getRectangleForKey(EditorWithKeyboard::lowestNote);
    const juce::Point<float> onC2(c2.getCentreX(), c2.getBottom() - 5.0f);
    keys.mouseDown(Mouse::at(keys, onC2));
    keys.mouseUp(Mouse::at(keys, onC2, {}));
    ASSERT_EQ(recorded.messages.size(), 2u);
    EXPECT_TRUE(recorded.messages[0].isNoteOn());
    EXPECT_EQ(recorded.messages[0].getNoteNumber(), EditorWithKeyboard::lowestNote);
    EXPECT_TRUE(recorded.messages[1].isNoteOff());

    // Its wheels play through the same way.
    recorded.messages.clear();
    auto& ondrelEditor = dynamic_cast<OndrelAudioProcessorEditor&>(window.getEditor());
    auto& wheel = ondrelEditor.getMainGui().getMisc().getPitchWheel();
    Mouse::drag(wheel, { 8.0f, 24.0f }, { 8.0f, 10.0f });
    ASSERT_FALSE(recorded.messages.empty());
    EXPECT_TRUE(recorded.messages.back().isPitchWheel());

    // At 75 % the window narrows with the editor; the keyboard keeps its height.
    ondrelEditor.getMainGui().handleMenuResult(375);
    EXPECT_EQ(window.getWidth(), 690);
    EXPECT_EQ(window.getHeight(), 525 + EditorWithKeyboard::keyboardHeight);
    EXPECT_EQ(keys.getWidth(), 690);
    EXPECT_TRUE(keys.isVisible());
    window.removeFromDesktop();
}

TEST_F(Editor, ThePluginsEditorHasNoKeyboard)
{
    openEditor();
    EXPECT_EQ(findNamed<juce::MidiKeyboardComponent>(*editor, "keyboard"), nullptr);
    EXPECT_EQ(editor->getHeight(), 700);
}

// Controls stand clear of each other: the aux and mod-wheel knobs inside their panel, the
// compressor's knobs clear of its meter with every effect unfolded, and the parameter display
// over no control.
TEST_F(Editor, ControlsStandClearOfEachOther)
{
    openEditor();
    auto& gui = mainGui();
    const auto auxPanel = areaIn(gui, gui.getAux());
    for (int i = 0; i < params::numAuxControllers; ++i)
    {
        auto* knob = gui.findWidgetForParameter(params::aux(i));
        ASSERT_NE(knob, nullptr);
        auto* component = knob->getParentComponent();
        EXPECT_TRUE(component->getLocalBounds().contains(knob->getBounds())) << "aux " << i + 1 << " knob is cut at its bottom";
        EXPECT_TRUE(auxPanel.contains(areaIn(gui, *knob))) << "aux " << i + 1;
    }

    auto& effects = gui.getEffects();
    for (int s = 0; s < EffectsGuiGroup::numSections; ++s)
        effects.getSection(s).setUnfolded(true);
    effects.placeComponents();
    auto* indicator = findNamed<CompressorIndicator>(effects, "CompressorIndicator");
    ASSERT_NE(indicator, nullptr);
    // The bars are the indicator's last 10 pixels.
    const auto bars = areaIn(gui, *indicator).withTrimmedLeft(indicator->getWidth() - 10);
    for (int index = params::compressor_attack; index <= params::compressor_mix; ++index)
        EXPECT_FALSE(areaIn(gui, *gui.findWidgetForParameter(index)).intersects(bars)) << parameterName(index);
    EXPECT_TRUE(effects.getLocalBounds().contains(effects.getSection(4).getBounds())) << "the last section fits the panel";

    // The display's resting text stands over no control of the page.
    const auto display = areaIn(gui, gui.getParameterShower());
    std::function<void(juce::Component&)> check = [&](juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (!child->isVisible() || child == &gui.getParameterShower())
                continue;
            const bool control = dynamic_cast<juce::Slider*>(child) != nullptr || dynamic_cast<juce::Button*>(child) != nullptr
                                 || dynamic_cast<MultiChoice*>(child) != nullptr || dynamic_cast<MirlTextMultiButton*>(child) != nullptr;
            if (control)
            {
                EXPECT_FALSE(areaIn(gui, *child).intersects(display)) << child->getName();
            }
            check(*child);
        }
    };
    check(gui);
}

TEST(GuiSizes, OnlySizesThatFitTheScreenAreOfferedSmallestFirst)
{
    struct Case
    {
        juce::Rectangle<int> screen;
        juce::Point<int> extras;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        // A 1000-pixel-high screen with a panel: 125 % no longer fits a window with its keyboard.
        { { 0, 0, 1920, 970 }, { 2, 104 }, { 25, 50, 75, 100 } },
        { { 0, 0, 1920, 1200 }, { 0, 0 }, { 25, 50, 75, 100, 125, 150 } },
        { { 0, 0, 2560, 1400 }, { 0, 0 }, { 25, 50, 75, 100, 125, 150, 175 } },
        { { 0, 0, 3840, 2160 }, { 0, 0 }, { 25, 50, 75, 100, 125, 150, 175, 200 } },
        { { 0, 0, 1280, 720 }, { 0, 0 }, { 25, 50, 75 } },
        { { 0, 0, 200, 150 }, { 0, 0 }, { 25 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GuiPage::guiSizesThatFit(c.screen, c.extras), c.sizes) << c.screen.toString();
}

TEST_F(Editor, TheGuiSizeMenuListsItsSizesInOrder)
{
    openEditor();
    auto menu = mainGui().getFilter().buildRightClickMenu();
    juce::PopupMenu::MenuItemIterator it(menu);
    const juce::PopupMenu* sizes = nullptr;
    while (it.next())
        if (it.getItem().text == "Gui size")
            sizes = it.getItem().subMenu.get();
    ASSERT_NE(sizes, nullptr);
    std::vector<int> offered;
    for (juce::PopupMenu::MenuItemIterator size(*sizes); size.next();)
        offered.push_back(size.getItem().text.getIntValue());
    ASSERT_FALSE(offered.empty());
    EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ(offered, GuiPage::guiSizesThatFit(area, {}));
}
