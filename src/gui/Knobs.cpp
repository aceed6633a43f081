/*
 * Gives the editor's knobs their behaviour. Hover and press flags from mouse events drive
 * updateValueBubble, which shows or hides the page's bubble. The callback runs once at each press
 * and then on every value change, or only on drags when the knob does not listen to itself. The
 * image knob picks a strip by name, gets it from the shared cache scaled to its side, and draws
 * the frame for the value's position in the range.
 */
#include "gui/Knobs.h"

#include "gui/EditorResources.h"
#include "gui/KnobValueBubble.h"

#include <cmath>

MirlJuceKnob::MirlJuceKnob(const juce::String& name, bool isBipolar, Callback changeCallback, bool listenToItself)
    : juce::Slider(name), bipolar(isBipolar), callback(std::move(changeCallback)), listensToItself(listenToItself)
{
    setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setRange(0.0, 1.0);
    setTooltip(name);
    // As a component property, the flag can be read by code that holds only the Component.
    getProperties().set("bipolar", bipolar);
    // This is the default text; the page may set the parameter's own.
    textFromValueFunction = [](double value) { return juce::String::formatted("%.3f", value); };
    // Listening to itself makes sliderValueChanged report every change; the destructor removes the
    // listener again.
    if (listensToItself)
        addListener(this);
}

MirlJuceKnob::~MirlJuceKnob()
{
    removeListener(this);
    // The bubble is hidden only if it still belongs to this knob, so no text is left showing for a
    // knob that is gone.
    if (auto* bubble = KnobValueBubble::findFor(*this))
        bubble->hideFor(*this);
}

void MirlJuceKnob::updateValueBubble()
{
    auto* bubble = KnobValueBubble::findFor(*this);
    if (bubble == nullptr)
        return;
    // A hidden knob never shows its value, even while the flags are set.
    if ((hovered || pressed) && isVisible())
        bubble->show(*this, getTextFromValue(getValue()));
    else
        bubble->hideFor(*this);
}

void MirlJuceKnob::mouseEnter(const juce::MouseEvent& e)
{
    hovered = true;
    juce::Slider::mouseEnter(e);
    updateValueBubble();
}

void MirlJuceKnob::mouseExit(const juce::MouseEvent& e)
{
    hovered = false;
    juce::Slider::mouseExit(e);
    updateValueBubble();
}

void MirlJuceKnob::mouseUp(const juce::MouseEvent& e)
{
    pressed = false;
    juce::Slider::mouseUp(e);
    // A drag may end with the mouse outside the knob, which then gets no exit of its own.
    hovered = e.eventComponent == this && getLocalBounds().contains(e.getPosition());
    updateValueBubble();
}

void MirlJuceKnob::valueChanged()
{
    juce::Slider::valueChanged();
    // Any change, whether from a drag, a double click or the page setting it, refreshes the bubble
    // text.
    updateValueBubble();
}

void MirlJuceKnob::setVelocitySensitive(bool on)
{
    velocitySensitive = on;
    setVelocityBasedMode(on);
}

void MirlJuceKnob::setInterestInCurrentDrag(bool isInterested)
{
    // It repaints only when the flag changes, so repeated calls during a drag cost nothing.
    if (interested != isInterested)
    {
        interested = isInterested;
        repaint();
    }
}

void MirlJuceKnob::mouseDown(const juce::MouseEvent& e)
{
    // A disabled knob does nothing on a press: no bubble, no callback and no base handling.
    if (!isEnabled())
        return;
    pressed = true;
    updateValueBubble();
    // The value is set synchronously, so listeners and the callback run at once. Returning early
    // skips the base press, so the double click starts no drag.
    if (e.getNumberOfClicks() >= 2)
    {
        setValue(doubleClickValue, juce::sendNotificationSync);
        repaint();
        return;
    }
    // A press alone reports the knob, so that the display shows its value before it moves.
    // The value itself is left alone: bouncing it through 1 and 0 would reach the host and
    // the sound.
    if (callback)
        callback(*this);
    juce::Slider::mouseDown(e);
}

void MirlJuceKnob::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    juce::Slider::mouseDrag(e);
    // A knob that listens to itself has already reported the change through sliderValueChanged, so
    // this keeps the callback from running twice.
    if (!listensToItself && callback)
        callback(*this);
}

void MirlJuceKnob::sliderValueChanged(juce::Slider*)
{
    if (callback)
        callback(*this);
}

bool MirlJuceKnob::isInterestedInDragSource(const SourceDetails&)
{
    // A drop is taken only when onDrop is set and acceptsDrop is either unset or returns true.
    return takesCurrentDrop();
}

void MirlJuceKnob::itemDragEnter(const SourceDetails&)
{
    dragOver = true;
    repaint();
}

void MirlJuceKnob::itemDragExit(const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void MirlJuceKnob::itemDropped(const SourceDetails&)
{
    dragOver = false;
    repaint();
    // Acceptance is checked again at drop time rather than relying on the earlier answer.
    if (takesCurrentDrop())
        onDrop();
}

MirlJuceImageKnob::MirlJuceImageKnob(const juce::String& name, const juce::String& imageKind, bool isBipolar,
                                     FilmStripCache& filmStrips, Callback callback, bool listenToItself)
    : MirlJuceKnob(name, isBipolar, std::move(callback), listenToItself), strips(filmStrips), strip(stripName(imageKind, isBipolar))
{
}

juce::String MirlJuceImageKnob::stripName(const juce::String& imageKind, bool isBipolar)
{
    // Example: ("knob", false) gives "knobuniPolar2.png" and ("knob", true) gives
    // "knobbiPolar2.png".
    if (isBipolar && imageKind == "modList")
        return "modListBipolar1.png";
    return imageKind + (isBipolar ? "biPolar" : "uniPolar") + "2.png";
}

int MirlJuceImageKnob::numFrames(int stripWidth, int stripHeight)
{
    if (stripWidth <= 0 || stripHeight <= 0)
        return 0;
    // Frames in a horizontal strip are square, so 3200x50 gives 64 frames. A vertical or square
    // strip counts as 128 frames.
    return stripWidth > stripHeight ? stripWidth / stripHeight : 128;
}

int MirlJuceImageKnob::frameIndex(int stripWidth, int stripHeight, double p)
{
    const int n = numFrames(stripWidth, stripHeight);
    if (n <= 0)
        return 0;
    // Example: with n = 64, p = 0.5 gives frame 32, and p = 1.0 gives 64, which is clamped to 63.
    return juce::jlimit(0, n - 1, static_cast<int>(std::floor(n * p)));
}

void MirlJuceImageKnob::paint(juce::Graphics& g)
{
    const int side = juce::jmin(getWidth(), getHeight());
    const auto image = strips.getScaled(strip, side);
    const auto range = getRange();
    // An empty range maps to position 0 to avoid dividing by zero.
    const double p = range.getLength() > 0.0 ? (getValue() - range.getStart()) / range.getLength() : 0.0;
    if (image.isValid())
    {
        const bool horizontal = image.getWidth() > image.getHeight();
        const int frameSide = horizontal ? image.getHeight() : image.getWidth();
        const int index = frameIndex(image.getWidth(), image.getHeight(), p);
        const int sx = horizontal ? index * frameSide : 0, sy = horizontal ? 0 : index * frameSide;
        // The square source frame is stretched over the knob's full bounds.
        g.drawImage(image, 0, 0, getWidth(), getHeight(), sx, sy, frameSide, frameSide);
    }
    const auto bounds = getLocalBounds().toFloat();
    // A drag over this knob fills it; otherwise a knob that could take the current drag gets
    // outline rings.
    if (isDragHovering())
    {
        g.setColour(juce::Colour(0x5940FF40));
        g.fillEllipse(bounds);
        g.setColour(juce::Colour(0x59208020));
        g.drawEllipse(bounds.reduced(1.0f), 2.0f);
    }
    else if (hasInterestInCurrentDrag())
    {
        g.setColour(juce::Colour(0x59208020));
        g.drawEllipse(bounds.reduced(1.0f), 1.0f);
        g.setColour(juce::Colour(0x5940FF40));
        g.drawEllipse(bounds.reduced(2.0f), 2.0f);
        g.setColour(juce::Colour(0x59208020));
        g.drawEllipse(bounds.reduced(4.0f), 2.0f);
    }
}
