/*
 * Draws JUCE's sliders, buttons, tick boxes, table headers and text-editor outlines from the
 * colours of one ColorSet held by the look-and-feel. setColorScheme first fills that set and then
 * copies its entries into JUCE colour ids, so parts drawn by JUCE's own code follow the same
 * scheme; the constructor calls it, and any later scheme change must go through it again for those
 * ids to update. Sliders opt into centre-based value fills through a "bipolar" component property,
 * text buttons into a fixed font height through "fontHeight", and knobs that also derive from
 * DragHoverState get a hover veil.
 */
#include "gui/OrvelleLookAndFeel.h"

namespace
{
bool isBipolar(const juce::Slider& slider)
{
    // A slider without the property reads false, so it is drawn unipolar.
    return slider.getProperties().getWithDefault("bipolar", false);
}
} // namespace

OrvelleLookAndFeel::OrvelleLookAndFeel()
{
    setColorScheme(ColorSet::standardScheme);
}

void OrvelleLookAndFeel::setColorScheme(int scheme)
{
    // Must come first: every setColour below reads the set after the scheme is applied.
    colours.applyScheme(scheme);
    // The parts of JUCE that draw with colour ids (labels, menus, text editors, tooltips)
    // follow the set too.
    setColour(juce::Label::textColourId, colours.get(ColorSet::text));
    setColour(juce::PopupMenu::backgroundColourId, colours.get(ColorSet::boxFill).darker(0.4f));
    setColour(juce::PopupMenu::textColourId, colours.get(ColorSet::text));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, colours.get(ColorSet::accent));
    setColour(juce::PopupMenu::highlightedTextColourId, colours.get(ColorSet::knobBody).darker(0.8f));
    setColour(juce::TextEditor::backgroundColourId, colours.get(ColorSet::track));
    setColour(juce::TextEditor::textColourId, colours.get(ColorSet::text));
    // The tooltip colours are fixed rather than taken from the set, so tooltips look the same in
    // every scheme.
    setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(0xF0202020));
    setColour(juce::TooltipWindow::textColourId, juce::Colour(0xFFE4E4DC));
}

float OrvelleLookAndFeel::arcInnerRatio(int knobWidth)
{
    // Narrow knobs get a thicker arc: width 21 gives 0.9 - 20 / 200 = 0.8, width 1 gives 0.7; from
    // 41 px up the ratio stays 0.9.
    return knobWidth < 41 ? 0.9f - static_cast<float>(41 - knobWidth) / 200.0f : 0.9f;
}

juce::Font OrvelleLookAndFeel::getPopupMenuFont()
{
    // Falls back to a 10-point font until setPopupMenuFont has been called.
    return hasMenuFont ? menuFont : juce::Font(10.0f);
}

void OrvelleLookAndFeel::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    // The box highlight carries the text colour in every scheme; the track colour is as dark
    // as the text in the light schemes.
    g.fillAll(colours.get(ColorSet::boxHighlight));
    g.setColour(colours.get(ColorSet::rim));
    g.drawRect(header.getLocalBounds());
}

void OrvelleLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                               int, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags)
{
    // Down wins over hover: accent while pressed, knob body while only hovered, both at 40% alpha.
    if (isMouseDown || isMouseOver)
        g.fillAll(colours.get(isMouseDown ? ColorSet::accent : ColorSet::knobBody).withAlpha(0.4f));
    g.setColour(colours.get(ColorSet::text));
    g.setFont(juce::Font(static_cast<float>(height) * 0.6f));
    g.drawFittedText(columnName, 4, 0, width - 8, height, juce::Justification::centredLeft, 1);
    // The column the list is sorted by carries an arrow: up ascending, down descending.
    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    if (forwards || (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0)
    {
        // The arrow is 2 * size wide and size high, centred size + 6 px in from the right edge; a
        // 20 px header gives size 6, a 12 x 6 triangle centred at width - 12.
        const float size = static_cast<float>(height) * 0.3f;
        const float cx = static_cast<float>(width) - size - 6.0f, cy = static_cast<float>(height) * 0.5f;
        juce::Path arrow;
        // Forwards puts the apex on top (cy - size / 2), giving the up arrow for ascending order.
        if (forwards)
            arrow.addTriangle(cx - size, cy + size * 0.5f, cx + size, cy + size * 0.5f, cx, cy - size * 0.5f);
        else
            arrow.addTriangle(cx - size, cy - size * 0.5f, cx + size, cy - size * 0.5f, cx, cy + size * 0.5f);
        g.fillPath(arrow);
    }
}

void OrvelleLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The radius keeps a 2 px margin inside the smaller side; the shadow offset (w - 1) / 50 + 1
    // is 2 px for a 51 px knob, equal to that margin.
    const float radius = juce::jmin((w - 1.0f) / 2.0f, (h - 1.0f) / 2.0f) - 2.0f;
    const float cx = static_cast<float>(x) + (w - 1.0f) / 2.0f, cy = static_cast<float>(y) + (h - 1.0f) / 2.0f;
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const float shadowOffset = (w - 1.0f) / 50.0f + 1.0f;

    g.setColour(colours.get(ColorSet::shadow));
    g.fillEllipse(cx - radius + shadowOffset, cy - radius + shadowOffset, radius * 2.0f, radius * 2.0f);
    g.setColour(colours.get(ColorSet::knobBody));
    g.fillEllipse(cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);

    // Bipolar arcs start at the middle of the rotary range and grow either way; jmin and jmax hand
    // addPieSegment its angles in ascending order whichever side the value is on.
    const float from = isBipolar(slider) ? (rotaryStartAngle + rotaryEndAngle) / 2.0f : rotaryStartAngle;
    // No arc while the value sits at its origin (within 1e-4 rad), so no zero-width sliver is
    // filled.
    if (std::abs(angle - from) > 1.0e-4f)
    {
        juce::Path arc;
        arc.addPieSegment(cx - radius, cy - radius, radius * 2.0f, radius * 2.0f, juce::jmin(from, angle), juce::jmax(from, angle),
                          arcInnerRatio(width));
        g.setColour(colours.get(ColorSet::accent));
        g.fillPath(arc);
    }

    // Angles run clockwise from twelve o'clock, so sin gives the x offset and -cos the y offset;
    // the pointer's shadow is drawn 1 px down and right before the pointer itself.
    const float px = cx + radius * std::sin(angle), py = cy - radius * std::cos(angle);
    g.setColour(colours.get(ColorSet::shadow));
    g.drawLine(cx + 1.0f, cy + 1.0f, px + 1.0f, py + 1.0f, 1.7f);
    g.setColour(colours.get(ColorSet::pointer));
    g.drawLine(cx, cy, px, py, 1.7f);

    // Only slider types that also derive from DragHoverState pass the cast; they get a translucent
    // green fill over the whole knob bounds while they report a hover.
    if (const auto* hover = dynamic_cast<const DragHoverState*>(&slider); hover != nullptr && hover->isDragHovering())
    {
        g.setColour(juce::Colours::green.withAlpha(static_cast<juce::uint8>(0x3F)));
        g.fillRect(x, y, width, height);
    }
}

void OrvelleLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    // Only horizontal and bar styles are drawn here; every other style falls back to
    // LookAndFeel_V3.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearBar)
    {
        LookAndFeel_V3::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }
    // This branch ignores the x, y, width, height and position arguments and draws from the
    // component's width and its own 0..1 position p, starting at 0,0; a zero-length range gives p
    // = 0 instead of a division by zero.
    const float w = static_cast<float>(slider.getWidth());
    const auto range = slider.getRange();
    const float p = range.getLength() > 0.0 ? static_cast<float>((slider.getValue() - range.getStart()) / range.getLength()) : 0.0f;

    g.fillAll(slider.findColour(juce::Slider::backgroundColourId));
    g.setColour(colours.get(ColorSet::track));
    g.fillRoundedRectangle(0.0f, 0.0f, w, 8.0f, 5.0f);
    g.setColour(colours.get(ColorSet::accent));
    if (isBipolar(slider))
    {
        // The thumb is 0.2w wide and its left edge travels over 0.8w, so fills are measured along
        // 0.8w with the centre at 0.4w; for w = 100 and p = 0.25 the fill runs from 20 with width
        // max(12, 40 - 20 + 10) = 30, and for p = 0.75 from 40 with width 20 + 10 = 30.
        const float middle = 0.8f * w * 0.5f;
        if (p <= 0.5f)
        {
            const float left = 0.8f * w * p;
            // At p = 0.5 the width would be 10, so the 12 px minimum keeps a stub visible at the
            // centre.
            g.fillRoundedRectangle(left, 0.0f, juce::jmax(12.0f, middle - left + 10.0f), 8.0f, 4.0f);
        }
        else
            g.fillRoundedRectangle(middle, 0.0f, 0.8f * w * (p - 0.5f) + 10.0f, 8.0f, 4.0f);
    }
    else
        g.fillRoundedRectangle(0.0f, 0.0f, 0.8f * w * p + 10.0f, 8.0f, 4.0f);

    g.setColour(colours.get(ColorSet::shadow));
    // Shadow 3 px right and down of the thumb; at p = 1 the thumb ends exactly at w.
    g.fillRoundedRectangle(0.8f * w * p + 3.0f, 3.0f, 0.2f * w, 8.0f, 4.0f);
    // Whether the thumb takes the pointer or the knob-body colour is decided by the current
    // scheme.
    g.setColour(colours.get(colours.thumbInPointerColour() ? ColorSet::pointer : ColorSet::knobBody));
    g.fillRoundedRectangle(0.8f * w * p, 0.0f, 0.2f * w, 8.0f, 4.0f);
}

juce::Font OrvelleLookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    // A "fontHeight" property overrides the size derived from the button height; buttons without
    // it keep the V3 font.
    if (button.getProperties().contains("fontHeight"))
        return juce::Font(static_cast<float>(button.getProperties()["fontHeight"]));
    return LookAndFeel_V3::getTextButtonFont(button, buttonHeight);
}

void OrvelleLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                              bool down)
{
    const auto bounds = button.getLocalBounds().toFloat().reduced(1.0f);
    auto rim = colours.get(ColorSet::rim);
    if (!button.isEnabled())
        rim = rim.withMultipliedAlpha(0.5f);
    g.setColour(rim);
    // Path clamps the corner to half the smaller side.
    g.fillRoundedRectangle(bounds, 12.0f);
    // A toggled-on button draws as pressed, so toggles show their state through the fill.
    const bool pressed = down || button.getToggleState();
    g.setColour(colours.get(pressed ? ColorSet::accent : highlighted ? ColorSet::knobBody : ColorSet::buttonFill));
    g.fillRoundedRectangle(bounds.reduced(2.2f), 12.0f);
}

void OrvelleLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    const bool pressed = down || button.getToggleState();
    // Pressed text normally switches to the knob-body colour against the accent fill; schemes
    // whose pressedTextInTextColour is true keep the text colour.
    auto colour = colours.get(pressed && !colours.pressedTextInTextColour() ? ColorSet::knobBody : ColorSet::text);
    if (!button.isEnabled())
        colour = colour.withMultipliedAlpha(0.5f);
    g.setColour(colour);
    const auto font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);
    // Example for a 80 x 20 button with a 13-point font: yIndent min(4, 6) = 4, cornerSize 10,
    // fontHeight round(7.8) = 8, left indent min(8, 2 + 5) = 7; a side joined to a neighbour
    // divides the corner by 4 instead of 2.
    const int yIndent = juce::jmin(4, button.proportionOfHeight(0.3f));
    const int cornerSize = juce::jmin(button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;
    // A button too narrow for its indents draws no text; otherwise up to two lines are fitted.
    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                         juce::Justification::centred, 2);
}

void OrvelleLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked,
                                     bool isEnabled, bool highlighted, bool down)
{
    const juce::Rectangle<float> box(x, y, w, h);
    g.setColour(colours.get(ColorSet::rim));
    g.fillRoundedRectangle(box, 3.0f);
    g.setColour(colours.get(down ? ColorSet::accent : highlighted ? ColorSet::knobBody : ColorSet::buttonFill));
    g.fillRoundedRectangle(box.reduced(1.4f), 3.0f);
    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath(1.5f, 3.0f);
        tick.lineTo(3.0f, 6.0f);
        tick.lineTo(6.0f, 0.0f);
        // A disabled tick is grey in every scheme.
        g.setColour(isEnabled ? colours.get(ColorSet::text) : juce::Colours::grey);
        // The tick is drawn on a 6 x 6 unit path and scaled into the box shrunk by a fifth of its
        // size on each side.
        const auto transform = tick.getTransformToScaleToFit(box.reduced(w / 5.0f, h / 5.0f), false);
        g.strokePath(tick, juce::PathStrokeType(2.5f), transform);
    }
}

void OrvelleLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const float h = static_cast<float>(button.getHeight());
    // The box is 82.5% of the height, at most 16.5 px, centred vertically; the text starts 5 px
    // after it.
    const float size = juce::jmin(0.825f * h, 16.5f);
    drawTickBox(g, button, 0.0f, (h - size) / 2.0f, size, size, button.getToggleState(), button.isEnabled(), highlighted, down);
    auto colour = colours.get(ColorSet::text);
    if (!button.isEnabled())
        colour = colour.withMultipliedAlpha(0.5f);
    g.setColour(colour);
    g.setFont(juce::Font(juce::jmin(15.0f, h * 0.75f)));
    const int left = static_cast<int>(size) + 5;
    g.drawFittedText(button.getButtonText(), left, 0, button.getWidth() - 7 - static_cast<int>(size), button.getHeight(),
                     juce::Justification::centredLeft, 10);
}

void OrvelleLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The thick accent outline marks only enabled, editable editors holding focus themselves or
    // through a child; all others get a 1 px rim.
    if (editor.isEnabled() && !editor.isReadOnly() && editor.hasKeyboardFocus(true))
    {
        g.setColour(colours.get(ColorSet::accent));
        g.drawRect(juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)), 2.5f);
    }
    else
    {
        g.setColour(colours.get(ColorSet::rim));
        g.drawRect(0, 0, width, height);
    }
}
