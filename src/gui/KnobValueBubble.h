#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A knob's value text, shown beside the knob while the mouse is over it or drags it, so the
// value can be read where the eye already is. One bubble per page root; it takes no clicks.
class KnobValueBubble : public juce::Component
{
public:
    // The component whose bubble the knobs inside it use.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual KnobValueBubble& getKnobValueBubble() = 0;
    };

    KnobValueBubble();

    // Shows text beside knob, to its right, or to its left where the right has no room.
    void show(juce::Component& knob, const juce::String& text);
    // Hides the bubble if it is the knob's.
    void hideFor(const juce::Component& knob);
    bool isShowingFor(const juce::Component& knob) const { return isVisible() && owner == &knob; }
    const juce::String& getText() const { return text; }

    // The bubble of the nearest host around a component, or null.
    static KnobValueBubble* findFor(juce::Component& component);

    void paint(juce::Graphics& g) override;

private:
    juce::String text;
    juce::Component::SafePointer<juce::Component> owner;
    juce::Font font { 13.0f };
};
