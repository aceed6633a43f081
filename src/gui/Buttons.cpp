/*
 * Two controls that act on mouse down. MirlTextButton flips its own toggle state, sets a pressed
 * flag that paintButton draws as down until mouse up, then calls its callback. MirlTextMultiButton
 * splits its width into equal segments and paints each as a painter's drawing, a valid image or
 * its text. A click on it either flips that segment's on/off box or selects the segment.
 */
#include "gui/Buttons.h"

MirlTextButton::MirlTextButton(const juce::String& name, const juce::String& text, Callback changeCallback, bool isToggle)
    : juce::TextButton(name), callback(std::move(changeCallback))
{
    setButtonText(text);
    // The toggle state changes only in mouseDown, so the base class must not flip it a second
    // time.
    setClickingTogglesState(false);
    if (isToggle)
        setToggleable(true);
}

void MirlTextButton::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    if (e.mods.isRightButtonDown())
    {
        repaint();
        return;
    }
    // Flipped before the callback so the callback reads the new state; no notification goes out,
    // and the callback stands in for one.
    if (isToggleable())
        setToggleState(!getToggleState(), juce::dontSendNotification);
    pressed = true;
    repaint();
    if (callback)
        callback(*this);
}

void MirlTextButton::mouseUp(const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void MirlTextButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // pressed keeps the button drawn down from mouseDown to mouseUp, whatever down the base class
    // passes.
    juce::TextButton::paintButton(g, highlighted, down || pressed);
}

MirlTextMultiButton::MirlTextMultiButton(const juce::String& name, std::shared_ptr<EventAggregator> bus, juce::StringArray segmentTexts,
                                         bool withBoxes)
    : Colorable(name, std::move(bus)), texts(std::move(segmentTexts)), hasBoxes(withBoxes), onStates(static_cast<size_t>(texts.size()), false)
{
}

void MirlTextMultiButton::setImages(std::vector<juce::Image> segmentImages)
{
    images = std::move(segmentImages);
    repaint();
}

void MirlTextMultiButton::setSegmentPainter(std::function<void(juce::Graphics&, int, juce::Rectangle<float>, juce::Colour)> painter)
{
    segmentPainter = std::move(painter);
    repaint();
}

void MirlTextMultiButton::setSelected(int segment, juce::NotificationType notify)
{
    // Out-of-range segments are ignored; otherwise the selection changes even when no notification
    // is sent.
    if (!juce::isPositiveAndBelow(segment, texts.size()))
        return;
    selected = segment;
    repaint();
    if (notify != juce::dontSendNotification && onSelect)
        onSelect(segment);
}

int MirlTextMultiButton::segmentAt(float x) const
{
    if (texts.isEmpty() || getWidth() <= 0)
        return -1;
    // In a 300 px wide row of three segments, x = 150 gives floor(1.5) = 1; x = 300 gives 3 and is
    // clamped to 2, and a negative x to 0.
    return juce::jlimit(0, texts.size() - 1, static_cast<int>(std::floor(x * static_cast<float>(texts.size()) / static_cast<float>(getWidth()))));
}

juce::Rectangle<float> MirlTextMultiButton::segmentArea(int segment) const
{
    const float w = static_cast<float>(getWidth()) / static_cast<float>(juce::jmax(1, texts.size()));
    return { w * static_cast<float>(segment), 0.0f, w, static_cast<float>(getHeight()) };
}

juce::Rectangle<float> MirlTextMultiButton::boxArea(int segment) const
{
    const auto area = segmentArea(segment);
    // The box is at most 10 px square and 4 px shorter than the row: a 12 px tall row gives an 8
    // px box, 3 px in from the segment's left.
    const float side = juce::jmin(10.0f, area.getHeight() - 4.0f);
    return { area.getX() + 3.0f, area.getCentreY() - side / 2.0f, side, side };
}

void MirlTextMultiButton::paint(juce::Graphics& g)
{
    const auto& colours = getColors();
    const auto bounds = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(colours.get(ColorSet::rim));
    g.fillRoundedRectangle(bounds, 4.0f);
    for (int i = 0; i < texts.size(); ++i)
    {
        const auto area = segmentArea(i).reduced(1.5f);
        g.setColour(colours.get(i == selected ? ColorSet::accent : ColorSet::buttonFill));
        g.fillRoundedRectangle(area, 3.0f);
        // The selected segment draws in the knob body colour unless the colours ask for pressed
        // text in the text colour.
        const auto ink = colours.get(i == selected && !colours.pressedTextInTextColour() ? ColorSet::knobBody : ColorSet::text);
        auto content = area;
        if (hasBoxes)
        {
            const auto box = boxArea(i);
            g.setColour(colours.get(ColorSet::rim));
            g.drawRect(box, 1.0f);
            if (isSegmentOn(i))
            {
                g.setColour(ink);
                g.fillRect(box.reduced(2.0f));
            }
            // The box comes from the unreduced segment, so with a 10 px box the content loses 1.5
            // + 10 = 11.5 px on the left.
            content = content.withTrimmedLeft(box.getRight() - area.getX());
        }
        if (segmentPainter)
            segmentPainter(g, i, content.reduced(3.0f), ink);
        else if (juce::isPositiveAndBelow(i, static_cast<int>(images.size())) && images[static_cast<size_t>(i)].isValid())
            g.drawImage(images[static_cast<size_t>(i)], content.reduced(2.0f), juce::RectanglePlacement::centred);
        else
        {
            g.setColour(ink);
            g.setFont(juce::Font(juce::jmin(14.0f, content.getHeight() * 0.8f)));
            g.drawFittedText(texts[i], content.toNearestInt(), juce::Justification::centred, 1);
        }
    }
}

void MirlTextMultiButton::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    const int segment = segmentAt(e.position.x);
    if (segment < 0)
        return;
    // The hit area reaches one pixel past the box on each side; a box click toggles that segment
    // only and leaves the selection as it is.
    if (hasBoxes && boxArea(segment).expanded(1.0f).contains(e.position))
    {
        onStates[static_cast<size_t>(segment)] = !onStates[static_cast<size_t>(segment)];
        repaint();
        if (onToggle)
            onToggle(segment, onStates[static_cast<size_t>(segment)]);
        return;
    }
    setSelected(segment, juce::sendNotificationSync);
}
