#pragma once

#include "gui/OrvelleLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class FilmStripCache;

// The editor's knob: a rotary slider that follows horizontal and vertical drags, jumps to a
// preset value on a double click, and takes part in drag-to-modulate as a drop target. While
// the mouse is over it or drags it, its value text (getTextFromValue, "%.3f" unless the page
// gives the parameter's own) stands beside it in the page's KnobValueBubble.
class MirlJuceKnob : public juce::Slider, public juce::DragAndDropTarget, public DragHoverState, private juce::Slider::Listener
{
public:
    using Callback = std::function<void(MirlJuceKnob&)>;

    // With listenToItself off, the callback runs on drags instead of on every value change.
    MirlJuceKnob(const juce::String& name, bool bipolar, Callback callback = {}, bool listenToItself = true);
    ~MirlJuceKnob() override;

    bool isBipolar() const { return bipolar; }
    void setCallback(Callback newCallback) { callback = std::move(newCallback); }

    void setDoubleClickValue(double value) { doubleClickValue = value; }
    double getDoubleClickValue() const { return doubleClickValue; }
    void setVelocitySensitive(bool on);
    bool isVelocitySensitive() const { return velocitySensitive; }

    // Drag-to-modulate: the parameter this knob shows (-1: none), the test of whether the
    // current drag may drop here, and what a drop does. A knob without onDrop takes no drops.
    void setParameterIndex(int index) { parameterIndex = index; }
    int getParameterIndex() const { return parameterIndex; }
    std::function<bool()> acceptsDrop;
    std::function<void()> onDrop;

    bool takesCurrentDrop() const { return onDrop != nullptr && dropAllowed(); }

    void setInterestInCurrentDrag(bool interested);
    bool hasInterestInCurrentDrag() const { return interested; }
    bool isDragHovering() const override { return dragOver; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void valueChanged() override;

    bool isInterestedInDragSource(const SourceDetails&) override;
    void itemDragEnter(const SourceDetails&) override;
    void itemDragExit(const SourceDetails&) override;
    void itemDropped(const SourceDetails&) override;

private:
    void sliderValueChanged(juce::Slider*) override;
    bool dropAllowed() const { return acceptsDrop == nullptr || acceptsDrop(); }
    // Shows the value beside the knob while it is hovered or dragged, hides it otherwise.
    void updateValueBubble();

    const bool bipolar;
    Callback callback;
    const bool listensToItself;
    double doubleClickValue = 0.5;
    bool velocitySensitive = false;
    int parameterIndex = -1;
    bool interested = false;
    bool dragOver = false;
    bool hovered = false;
    bool pressed = false;
};

// A knob drawn from a film strip of pre-rendered frames.
class MirlJuceImageKnob : public MirlJuceKnob
{
public:
    MirlJuceImageKnob(const juce::String& name, const juce::String& imageKind, bool bipolar, FilmStripCache& strips,
                      Callback callback = {}, bool listenToItself = true);

    // "knob" + "uniPolar"/"biPolar" + "2.png"; the mod list's bipolar strip is "modListBipolar1.png".
    static juce::String stripName(const juce::String& imageKind, bool bipolar);
    // The frame shown at position p (0..1) of a strip of that size.
    static int frameIndex(int stripWidth, int stripHeight, double p);
    static int numFrames(int stripWidth, int stripHeight);

    const juce::String& getStripName() const { return strip; }
    void paint(juce::Graphics& g) override;

private:
    FilmStripCache& strips;
    const juce::String strip;
};
