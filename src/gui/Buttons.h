#pragma once

#include "gui/Colorable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// A text button that acts on the press: a left click flips a toggle button, shows it pressed
// and calls the callback; a right click only repaints. Disabled buttons ignore clicks.
class MirlTextButton : public juce::TextButton
{
public:
    using Callback = std::function<void(MirlTextButton&)>;

    MirlTextButton(const juce::String& name, const juce::String& text, Callback callback = {}, bool isToggle = false);

    void setCallback(Callback newCallback) { callback = std::move(newCallback); }
    bool isPressed() const { return pressed; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent&) override {}

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    Callback callback;
    bool pressed = false;
};

// A row of equal segments, one of them selected; optionally each segment carries an on/off
// box of its own.
class MirlTextMultiButton : public Colorable
{
public:
    MirlTextMultiButton(const juce::String& name, std::shared_ptr<EventAggregator> bus, juce::StringArray texts, bool withBoxes = false);

    void setImages(std::vector<juce::Image> segmentImages);
    // Segment pictures painted with JUCE drawing code, in the current colours.
    void setSegmentPainter(std::function<void(juce::Graphics&, int segment, juce::Rectangle<float> area, juce::Colour)> painter);
    void setSelected(int segment, juce::NotificationType notify = juce::dontSendNotification);
    int getSelected() const { return selected; }
    int getNumSegments() const { return texts.size(); }
    void setSegmentOn(int segment, bool on) { if (juce::isPositiveAndBelow(segment, static_cast<int>(onStates.size()))) onStates[static_cast<size_t>(segment)] = on; repaint(); }
    bool isSegmentOn(int segment) const { return juce::isPositiveAndBelow(segment, static_cast<int>(onStates.size())) && onStates[static_cast<size_t>(segment)]; }

    std::function<void(int segment)> onSelect;
    std::function<void(int segment, bool on)> onToggle;

    // The segment a click at x falls in, and the on/off box of a segment.
    int segmentAt(float x) const;
    juce::Rectangle<float> boxArea(int segment) const;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    juce::Rectangle<float> segmentArea(int segment) const;

    juce::StringArray texts;
    std::vector<juce::Image> images;
    std::function<void(juce::Graphics&, int, juce::Rectangle<float>, juce::Colour)> segmentPainter;
    const bool hasBoxes;
    std::vector<bool> onStates;
    int selected = 0;
};
