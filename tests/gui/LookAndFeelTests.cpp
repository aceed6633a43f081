/*
 * Checks the pieces the editor draws with, without opening it. These are the colour schemes and
 * how components find them, the knob arc thickness, film-strip frame arithmetic, and the embedded
 * pictures and font. They also include the mouse handling of the knob, multi-choice, segmented and
 * text buttons, and the parameter display's hold-and-fade timing. Widgets are driven by calling
 * their mouse handlers directly with synthetic events built by Mouse::at, so no window or message
 * loop is involved. Widgets that report through the event aggregator share the one bus held by the
 * Widgets fixture.
 */
#include "EditorFixture.h"

#include "ArtworkNames.h"
#include "GuiResources.h"
#include "gui/Buttons.h"
#include "gui/ColorSet.h"
#include "gui/EditorResources.h"
#include "gui/Knobs.h"
#include "gui/MultiChoice.h"
#include "gui/OrvelleLookAndFeel.h"
#include "gui/ParameterShower.h"
#include "support/RecordingListener.h"

namespace
{
// Reads one entry of the look-and-feel's current colour set as a packed ARGB word.
juce::uint32 entry(const OrvelleLookAndFeel& lf, ColorSet::Entry e)
{
    return lf.getColorSet().argb(e);
}
} // namespace

TEST(ColorSchemes, TheDuskSchemesTurnTheColourChannelsOfOneTable)
{
    OrvelleLookAndFeel lf;
    lf.setColorScheme(2);
    // Scheme 2's table is kept so that the turned schemes can be compared with it entry by entry.
    const auto dusk = ColorSet::schemeColours(2);
    lf.setColorScheme(3);
    EXPECT_EQ(entry(lf, ColorSet::pointer), 0xFF82FF82u);
    EXPECT_EQ(entry(lf, ColorSet::extra), 0xFF464696u);
    lf.setColorScheme(4);
    EXPECT_EQ(entry(lf, ColorSet::pointer), 0xFFFF8282u);
    for (int i = 0; i < ColorSet::numColours; ++i)
    {
        // Alpha stays; three turns come back to the stored table.
        const auto turned = ColorSet::rotateChannels(ColorSet::rotateChannels(ColorSet::rotateChannels(dusk[static_cast<size_t>(i)])));
        EXPECT_EQ(turned, dusk[static_cast<size_t>(i)]);
        // Only the top byte, the alpha, is compared between schemes 3 and 2, because the channels
        // below it are turned.
        EXPECT_EQ(ColorSet::schemeColours(3)[static_cast<size_t>(i)] >> 24, dusk[static_cast<size_t>(i)] >> 24);
    }
}

TEST(ColorSchemes, AnyIntegerSelectsAScheme)
{
    struct Case
    {
        int requested, scheme;
        bool a, b, c;
    };
    // The expected schemes match the requested number taken modulo 9, with negatives wrapping
    // upward: 12 gives 3, 17 gives 8 and -1 gives 8. The three flags are the per-scheme answers
    // that the accessors below report.
    const Case cases[] = {
        { 0, 0, true, true, true },   { 12, 3, true, true, true }, { -1, 8, true, true, false },
        { 6, 6, false, false, true }, { 8, 8, true, true, false }, { 17, 8, true, true, false },
    };
    OrvelleLookAndFeel lf;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        lf.setColorScheme(c.requested);
        const auto& set = lf.getColorSet();
        EXPECT_EQ(set.getScheme(), c.scheme);
        EXPECT_EQ(set.pressedTextInTextColour(), c.a);
        EXPECT_EQ(set.flagBSet(), c.b);
        EXPECT_EQ(set.thumbInPointerColour(), c.c);
        // The background is compared with the stored table of the expected scheme, so an
        // out-of-range request must land on a real table.
        EXPECT_EQ(set.argb(ColorSet::background), ColorSet::schemeColours(c.scheme)[ColorSet::background]);
    }
}

TEST(ColorSchemes, AFreshLookAndFeelHasTheStandardSetAndPointersFollowSchemeChanges)
{
    OrvelleLookAndFeel lf;
    EXPECT_EQ(lf.getColorSet().getScheme(), 0);
    EXPECT_EQ(entry(lf, ColorSet::pointer), 0xFFE6F0FFu);
    // pointerTo gives the address of an entry inside the set. Reading it after the scheme change
    // shows that the set is rewritten in place, so the pointer stays valid and sees the new
    // colour.
    const juce::uint32* accent = lf.getColorSet().pointerTo(ColorSet::accent);
    lf.setColorScheme(8);
    EXPECT_EQ(*accent, 0xFF55AAB9u);
    EXPECT_STREQ(ColorSet::schemeName(8), "Neo retro");
    EXPECT_STREQ(ColorSet::schemeName(0), "Orvelle blue");
}

TEST(ColorSchemes, ComponentsFindTheSetOfTheirLookAndFeelOrTheStandardOne)
{
    OrvelleLookAndFeel lf;
    lf.setColorScheme(5);
    auto bus = std::make_shared<EventAggregator>("bus");
    PlaceholderPanel inOurs("a", bus), elsewhere("b", bus);
    juce::LookAndFeel_V4 other;
    inOurs.setLookAndFeel(&lf);
    elsewhere.setLookAndFeel(&other);
    // lf was set to scheme 5. A panel under lf shares lf's own set, while a panel under another
    // LookAndFeel falls back to a set of scheme 0.
    EXPECT_EQ(&inOurs.getColors(), &lf.getColorSet());
    EXPECT_EQ(elsewhere.getColors().getScheme(), 0);
    // Both panels are detached before the look-and-feels go out of scope. other is declared after
    // the panels, so it is destroyed before them.
    inOurs.setLookAndFeel(nullptr);
    elsewhere.setLookAndFeel(nullptr);
}

TEST(KnobDrawing, NarrowKnobsDrawAThickerArc)
{
    // The expected ratios rise by 0.005 per pixel of width: 0.845 at 30 and 0.895 at 40. They stop
    // at 0.9 from 41 on, and a lower inner ratio leaves a thicker arc.
    EXPECT_NEAR(OrvelleLookAndFeel::arcInnerRatio(30), 0.845f, 1e-6f);
    EXPECT_NEAR(OrvelleLookAndFeel::arcInnerRatio(40), 0.895f, 1e-6f);
    EXPECT_FLOAT_EQ(OrvelleLookAndFeel::arcInnerRatio(41), 0.9f);
    EXPECT_FLOAT_EQ(OrvelleLookAndFeel::arcInnerRatio(100), 0.9f);
}

TEST(FilmStrips, FramesFollowTheStripGeometry)
{
    struct Case
    {
        int width, height;
        double p;
        int frame;
    };
    // A strip holds as many frames as its short side fits into its long side: 7650/100 gives 76,
    // 25500/100 gives 255, and a vertical 100x12800 gives 128. The index is the position times the
    // last index, rounded: 0.5*75 = 37.5 gives 38, 0.999*254 = 253.7 gives 254, and 0.5*127 = 63.5
    // gives 64.
    const Case cases[] = {
        { 7650, 100, 1.0, 75 },  { 7650, 100, 0.0, 0 },    { 7650, 100, 0.5, 38 },
        { 25500, 100, 1.0, 254 }, { 12750, 50, 0.999, 254 }, { 100, 12800, 1.0, 127 }, { 100, 12800, 0.5, 64 },
    };
    EXPECT_EQ(MirlJuceImageKnob::numFrames(7650, 100), 76);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + "x" + juce::String(c.height) + " at " + juce::String(c.p));
        EXPECT_EQ(MirlJuceImageKnob::frameIndex(c.width, c.height, c.p), c.frame);
    }
    // The polarity flag picks the middle of the name; the knob and mod-list strips expect
    // different capitalisation and numeric suffixes.
    EXPECT_EQ(MirlJuceImageKnob::stripName("knob", false), "knobuniPolar2.png");
    EXPECT_EQ(MirlJuceImageKnob::stripName("knob", true), "knobbiPolar2.png");
    EXPECT_EQ(MirlJuceImageKnob::stripName("modList", true), "modListBipolar1.png");
}

TEST(Artwork, TheEmbeddedPicturesHaveTheirFixedSizesAndTheFontLoads)
{
    struct Case
    {
        const char* name;
        int width, height;
    };
    namespace names = ondrel::artwork;
    const Case cases[] = {
        { names::leather, 1280, 800 },        { names::brushedMetal, 900, 900 },       { names::perforatedMetal, 1280, 800 },
        { names::icon, 24, 24 },              { names::knobUniPolar, 7650, 100 },      { names::knobBiPolar, 7650, 100 },
        { names::fineKnobUniPolar, 25500, 100 }, { names::fineKnobBiPolar, 25500, 100 }, { names::modListBiPolar, 12750, 50 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto* resource = names::findGuiResource(c.name);
        // A missing resource ends this case, since the pointer is dereferenced next.
        ASSERT_NE(resource, nullptr);
        const auto image = juce::ImageFileFormat::loadFrom(resource->data, resource->size);
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
    }
    // The strips are not blank: the first and last frames differ where the pointer turns.
    const auto* strip = names::findGuiResource(names::knobUniPolar);
    const auto image = juce::ImageFileFormat::loadFrom(strip->data, strip->size);
    int differing = 0;
    // Frame 75, the last of 76, starts at x = 7500, so each pixel of the first 100x100 frame is
    // compared with the same pixel of the last.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            differing += image.getPixelAt(x, y) != image.getPixelAt(7500 + x, y) ? 1 : 0;
    EXPECT_GT(differing, 200);

    const auto* font = names::findGuiResource(names::editorFont);
    ASSERT_NE(font, nullptr);
    // The typeface is built from the embedded bytes, so the name check depends only on the
    // resource.
    auto typeface = juce::Typeface::createSystemTypefaceFor(font->data, font->size);
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(typeface->getName(), "Open Sans");
}

class Widgets : public ::testing::Test
{
protected:
    // Widgets that post events take this shared bus, and a RecordingListener can listen on it.
    std::shared_ptr<EventAggregator> bus = std::make_shared<EventAggregator>("widgets");
};

TEST_F(Widgets, KnobJumpsToItsDoubleClickValueAndFollowsDrags)
{
    int calls = 0;
    MirlJuceKnob knob("k", false, [&](MirlJuceKnob&) { ++calls; });
    knob.setBounds(0, 0, 40, 40);
    knob.setValue(0.1, juce::dontSendNotification);

    // A press with click count 2 counts as a double-click and jumps to the double-click value,
    // which is 0.5 until another is set.
    knob.mouseDown(Mouse::at(knob, { 20.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.5);
    knob.setDoubleClickValue(0.25);
    knob.mouseDown(Mouse::at(knob, { 20.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.25);

    // A press alone reports the knob without moving it; dragging up turns it up.
    calls = 0;
    knob.mouseDown(Mouse::at(knob, { 20.0f, 20.0f }));
    EXPECT_EQ(calls, 1);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.25);
    // The drag ends at y = -30, 50 pixels above the press, and this raises the value.
    knob.mouseDrag(Mouse::at(knob, { 20.0f, -30.0f }, juce::ModifierKeys::leftButtonModifier, 1, { 20.0f, 20.0f }));
    knob.mouseUp(Mouse::at(knob, { 20.0f, -30.0f }, {}, 1, { 20.0f, 20.0f }));
    EXPECT_GT(knob.getValue(), 0.25);
    EXPECT_GE(calls, 2);
}

TEST_F(Widgets, DisabledKnobsIgnoreTheMouseAndVelocityModeIsJucesVelocityDrag)
{
    juce::Component parent;
    MirlJuceKnob knob("k", false);
    parent.addAndMakeVisible(knob);
    knob.setBounds(0, 0, 40, 40);
    knob.setValue(0.3, juce::dontSendNotification);
    // Disabling the parent disables the knob as well, so both the drag and the double-click leave
    // the value at 0.3.
    parent.setEnabled(false);
    Mouse::drag(knob, { 20.0f, 20.0f }, { 20.0f, -60.0f });
    knob.mouseDown(Mouse::at(knob, { 20.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.3);
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setVelocitySensitive(true);
    EXPECT_TRUE(knob.getVelocityBasedMode());
}

TEST_F(Widgets, MultiChoiceStepsByHalvesWrapsAndReportsItsParameter)
{
    RecordingListener listener;
    listener.listenTo(bus, ChoiceChanged);
    // There are three options. 396 is the number the choice sends with each ChoiceChanged event,
    // as the last received event confirms.
    MultiChoice choice("c", bus, { { "one", "1" }, { "two", "2" }, { "three", "3" } }, 396);
    choice.setBounds(0, 0, 80, 14);
    // A press on the left half steps back, so from the first option it wraps to index 2, whose
    // value reads 0.02. The press at x = 70 on the right half steps forward and wraps from 2 to 0.
    choice.mouseDown(Mouse::at(choice, { 10.0f, 7.0f }));
    EXPECT_EQ(choice.getIndex(), 2);
    EXPECT_DOUBLE_EQ(choice.getValue(), 0.02);
    choice.mouseDown(Mouse::at(choice, { 70.0f, 7.0f }));
    EXPECT_EQ(choice.getIndex(), 0);
    // Menu results are one-based: 2 selects index 1, and 0 means the menu was dismissed and
    // changes nothing.
    choice.menuItemChosen(2);
    EXPECT_EQ(choice.getIndex(), 1);
    choice.menuItemChosen(0); // dismissed
    EXPECT_EQ(choice.getIndex(), 1);
    // Two presses and one menu choice make three events; the dismissed menu sends none.
    EXPECT_EQ(listener.count(ChoiceChanged), 3);
    EXPECT_EQ(listener.received.back().second, 396);
    EXPECT_TRUE(choice.buildMenu().containsAnyActiveItems());

    int clicks = 0;
    // With no options the choice acts as a plain button, and a press on either half calls
    // onChange.
    MultiChoice button("b", bus, {});
    button.setBounds(0, 0, 40, 14);
    button.onChange = [&](MultiChoice&) { ++clicks; };
    button.mouseDown(Mouse::at(button, { 5.0f, 5.0f }));
    button.mouseDown(Mouse::at(button, { 35.0f, 5.0f }));
    EXPECT_EQ(clicks, 2);
}

TEST_F(Widgets, SegmentedButtonSelectsByPositionAndTogglesBoxes)
{
    MirlTextMultiButton plain("m", bus, { "a", "b", "c", "d" });
    plain.setBounds(0, 0, 100, 20);
    std::vector<int> selected;
    plain.onSelect = [&](int s) { selected.push_back(s); };
    // Four segments across 100 pixels are 25 wide each, so 24.9 falls in segment 0 and 25.0 starts
    // segment 1.
    for (float x : { 0.0f, 24.9f, 25.0f, 99.0f })
        plain.mouseDown(Mouse::at(plain, { x, 10.0f }));
    EXPECT_EQ(selected, (std::vector<int> { 0, 0, 1, 3 }));
    plain.setEnabled(false);
    plain.mouseDown(Mouse::at(plain, { 60.0f, 10.0f }));
    EXPECT_EQ(plain.getSelected(), 3);

    MirlTextMultiButton boxes("b", bus, { "a", "b" }, true);
    boxes.setBounds(0, 0, 100, 20);
    std::vector<std::pair<int, bool>> toggles;
    boxes.onToggle = [&](int s, bool on) { toggles.emplace_back(s, on); };
    // With the boxes flag, pressing a segment's box toggles that box on and then off without
    // changing the selected segment.
    const auto box = boxes.boxArea(1).getCentre();
    boxes.mouseDown(Mouse::at(boxes, box));
    boxes.mouseDown(Mouse::at(boxes, box));
    EXPECT_EQ(toggles, (std::vector<std::pair<int, bool>> { { 1, true }, { 1, false } }));
    EXPECT_EQ(boxes.getSelected(), 0);
}

TEST_F(Widgets, TextButtonsActOnTheLeftPressOnly)
{
    int calls = 0;
    MirlTextButton toggle("t", "bpm", [&](MirlTextButton&) { ++calls; }, true);
    toggle.setBounds(0, 0, 50, 20);
    // A right press neither toggles the button nor calls back.
    toggle.mouseDown(Mouse::at(toggle, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE(toggle.getToggleState());
    toggle.mouseDown(Mouse::at(toggle, { 5.0f, 5.0f }));
    EXPECT_TRUE(toggle.getToggleState());
    EXPECT_TRUE(toggle.isPressed());
    // mouseUp clears the pressed look, but the toggle state stays on.
    toggle.mouseUp(Mouse::at(toggle, { 5.0f, 5.0f }));
    EXPECT_FALSE(toggle.isPressed());
    toggle.setEnabled(false);
    toggle.mouseDown(Mouse::at(toggle, { 5.0f, 5.0f }));
    EXPECT_TRUE(toggle.getToggleState());
    EXPECT_EQ(calls, 1);
}

TEST_F(Widgets, ParameterDisplayHoldsANewTextThenFadesBack)
{
    ParameterShower shower(bus);
    bus->setParameterDisplayText("0.250");
    EXPECT_EQ(shower.getShownText(), "0.250");
    // Through the whole hold time the new text stays fully opaque. During the fade its opacity
    // lies strictly between 0 and 1, and after the fade the display shows its resting text again.
    shower.advance(ParameterShower::holdMs);
    EXPECT_FLOAT_EQ(shower.getTransientOpacity(), 1.0f);
    shower.advance(ParameterShower::fadeMs / 2);
    EXPECT_GT(shower.getTransientOpacity(), 0.0f);
    EXPECT_LT(shower.getTransientOpacity(), 1.0f);
    shower.advance(ParameterShower::fadeMs);
    EXPECT_EQ(shower.getShownText(), "Ondrel");

    // With value 1 the shared text becomes the resting one.
    bus->setParameterDisplayText("preset name");
    // Event value 1 makes the current shared text the resting one, so it is still shown after the
    // hold and the fade.
    shower.receiveEvent(ParameterDisplayChanged, 1);
    shower.advance(ParameterShower::holdMs + ParameterShower::fadeMs);
    EXPECT_EQ(shower.getShownText(), "preset name");
}
