/*
 * Decides what the one-line parameter display paints from one clock, the transient text's age in
 * milliseconds, which the timer or advance moves on. Bus events set either text, and the value 1
 * marks the resting one. getShownText and paint use the same test: the age is below hold plus fade
 * and the transient text is not empty.
 */
#include "gui/ParameterShower.h"

ParameterShower::ParameterShower(std::shared_ptr<EventAggregator> bus) : EventListener(EventThread::message), eventBus(std::move(bus))
{
    setName("ParameterShower");
    setInterceptsMouseClicks(false, false);
    // Without a bus, the shower only shows what its setters are given, and receiveEvent returns at
    // once.
    if (eventBus != nullptr)
        listenTo(eventBus, ParameterDisplayChanged);
}

void ParameterShower::setLongTimeText(const juce::String& text)
{
    restingText = text;
    repaint();
}

void ParameterShower::setTransientText(const juce::String& text)
{
    transientText = text;
    // Setting the age to 0 restarts the hold, even when the same text arrives again.
    transientAgeMs = 0;
    repaint();
}

juce::String ParameterShower::getShownText() const
{
    // The age starts at holdMs + fadeMs (800), so a new shower shows the resting text until a
    // transient one arrives.
    return transientAgeMs < holdMs + fadeMs && transientText.isNotEmpty() ? transientText : restingText;
}

float ParameterShower::getTransientOpacity() const
{
    if (transientAgeMs <= holdMs)
        return 1.0f;
    // For example, at age 650 the fade has run 150 of 300 ms, so the opacity is 0.5.
    return juce::jlimit(0.0f, 1.0f, 1.0f - static_cast<float>(transientAgeMs - holdMs) / static_cast<float>(fadeMs));
}

void ParameterShower::advance(int ms)
{
    const bool wasShowing = transientAgeMs < holdMs + fadeMs;
    // The age stops at 800 however long the timer runs. The tick that reaches 800 still repaints,
    // and later ticks do not.
    transientAgeMs = juce::jmin(transientAgeMs + ms, holdMs + fadeMs);
    if (wasShowing)
        repaint();
}

void ParameterShower::receiveEvent(EventType type, int value)
{
    if (type != ParameterDisplayChanged || eventBus == nullptr)
        return;
    const juce::String text(eventBus->getParameterDisplayText());
    // A value of 1 sets the resting text; any other value sets a transient one.
    if (value == 1)
        setLongTimeText(text);
    else
        setTransientText(text);
}

void ParameterShower::paint(juce::Graphics& g)
{
    g.setFont(font);
    const bool showingTransient = transientAgeMs < holdMs + fadeMs && transientText.isNotEmpty();
    if (!showingTransient)
    {
        g.setColour(colour);
        g.drawFittedText(restingText, getLocalBounds(), juce::Justification::centred, 1, minimumScale);
        return;
    }
    const float opacity = getTransientOpacity();
    // The resting text fades in as the transient one fades out.
    g.setColour(colour.withMultipliedAlpha(1.0f - opacity));
    g.drawFittedText(restingText, getLocalBounds(), juce::Justification::centred, 1, minimumScale);
    g.setColour(colour.withMultipliedAlpha(opacity));
    g.drawFittedText(transientText, getLocalBounds(), juce::Justification::centred, 1, minimumScale);
}
