#pragma once

#include "parameters/EventAggregator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The one-line display under the knobs: a resting text, and a transient text that is shown
// at once, held for half a second and then faded back to the resting text.
class ParameterShower : public juce::Component, public EventListener, private juce::Timer
{
public:
    static constexpr int tickMs = 40;
    static constexpr int holdMs = 500;
    static constexpr int fadeMs = 300;
    // A long text is squeezed this far before it is cut short.
    static constexpr float minimumScale = 0.55f;

    explicit ParameterShower(std::shared_ptr<EventAggregator> bus);

    void setLongTimeText(const juce::String& text);
    void setTransientText(const juce::String& text);
    const juce::String& getLongTimeText() const { return restingText; }
    const juce::String& getTransientText() const { return transientText; }
    // What is on show now: the transient text while held or fading, else the resting text.
    juce::String getShownText() const;
    // Opacity of the transient text (1 while held, falling to 0 over the fade).
    float getTransientOpacity() const;

    void start() { startTimer(tickMs); }
    void setFont(const juce::Font& f) { font = f; repaint(); }
    void setTextColour(juce::Colour c) { colour = c; repaint(); }
    // Advances the display clock by ms (the timer does this every tick).
    void advance(int ms);

    void receiveEvent(EventType type, int value) override;
    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override { advance(tickMs); }

    std::shared_ptr<EventAggregator> eventBus;
    juce::String restingText { "Ondrel" }, transientText;
    int transientAgeMs = holdMs + fadeMs;
    juce::Font font { 18.0f };
    juce::Colour colour { 0xFFE4E4DC };
};
