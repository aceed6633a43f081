#pragma once

#include "gui/ColorSet.h"
#include "parameters/EventAggregator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

// A component of ours that draws itself in the colours of the look and feel it is shown with.
// Repaints may be asked for from any thread: off the message thread they only raise a flag,
// which a page timer turns into a repaint.
class Colorable : public juce::Component, public EventListener, public juce::SettableTooltipClient
{
public:
    Colorable(const juce::String& name, std::shared_ptr<EventAggregator> bus);
    ~Colorable() override;

    // Enabled means what it means to a component; the bus side stays enabled.
    using juce::Component::isEnabled;
    using juce::Component::setEnabled;

    // The set of an OrvelleLookAndFeel, cached once found; any other look and feel gives the
    // process's standard set, not cached.
    virtual const ColorSet& getColors();
    virtual void safeRepaint();
    virtual void safeRepaintIfNeedRepaint();

    void receiveEvent(EventType type, int value) override;

    const std::shared_ptr<EventAggregator>& getEventBus() const { return eventBus; }
    int getSerialNumber() const { return serialNumber; }
    bool needsRepaint() const { return repaintPending; }

    static const ColorSet& standardColors();

private:
    std::shared_ptr<EventAggregator> eventBus;
    const ColorSet* cachedColors = nullptr;
    std::atomic<bool> repaintPending { false };
    const int serialNumber;
};

// Deferred calls and timeouts of every page of the process, run by one 50 ms timer.
class SharedExtendedTimer : private juce::Timer
{
public:
    static SharedExtendedTimer& instance();

    void setTimeout(const void* caller, std::function<void()> function, int delayMs, int id = 0);
    void runAsync(const void* caller, std::function<void()> function, int id = 0) { setTimeout(caller, std::move(function), 0, id); }
    void removeTimeoutsWithCaller(const void* caller);
    int getNumPending(const void* caller) const;
    // Runs what is due now (the timer does this every 50 ms).
    void runDue();

private:
    void timerCallback() override { runDue(); }

    struct Timeout
    {
        const void* caller;
        std::function<void()> function;
        juce::uint32 dueMs;
        int id;
    };
    std::vector<Timeout> timeouts;
};

// Repaints its registered components on every tick; a Colorable is repainted only when it
// has asked for it.
class ComponentRepaintTimer : private juce::Timer
{
public:
    void add(juce::Component* component);
    void remove(juce::Component* component);
    bool contains(juce::Component* component) const;
    void start(int intervalMs) { startTimer(intervalMs); }
    void stop() { stopTimer(); }
    int getInterval() const { return getTimerInterval(); }
    void tick();

    // From the host's largest expected block: shorter blocks call for a quicker refresh.
    static int intervalForBlockSize(int maximumBlockSize);

private:
    void timerCallback() override { tick(); }

    juce::CriticalSection lock;
    juce::Array<juce::Component::SafePointer<juce::Component>> components;
};
