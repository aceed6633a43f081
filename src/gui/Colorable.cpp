/*
 * Each Colorable gets a serial number from a process-wide counter and looks up its colour set
 * through its look and feel. A repaint request from any thread either repaints at once on the
 * message thread or raises an atomic flag, which ComponentRepaintTimer::tick later turns into a
 * repaint through safeRepaintIfNeedRepaint. SharedExtendedTimer keeps one list of timeouts tagged
 * with a caller pointer, runs the due ones from its 50 ms timer and stops once the list is empty.
 * ComponentRepaintTimer guards its list with a lock and passes over components already deleted.
 */
#include "gui/Colorable.h"

#include "gui/OrvelleLookAndFeel.h"

namespace
{
// Atomic, so components made on different threads still get distinct numbers; the pre-increment
// makes the first serial number 1.
std::atomic<int> serialCounter { 0 };
}

// The bus may be null, and then the component never hears LookChanged and repaints only when asked
// directly.
Colorable::Colorable(const juce::String& name, std::shared_ptr<EventAggregator> bus)
    : EventListener(EventThread::message), eventBus(std::move(bus)), serialNumber(++serialCounter)
{
    setName(name);
    setDebugName(name.toStdString());
    if (eventBus != nullptr)
        listenTo(eventBus, LookChanged);
}

Colorable::~Colorable() = default;

const ColorSet& Colorable::standardColors()
{
    // Built on first use and holds scheme 0, because the ColorSet constructor applies the standard
    // colours.
    static const ColorSet standard;
    return standard;
}

const ColorSet& Colorable::getColors()
{
    // Once set, the pointer is returned for the component's lifetime; its colours still follow
    // scheme changes because ColorSet entries stay in place.
    if (cachedColors != nullptr)
        return *cachedColors;
    if (auto* orvelle = dynamic_cast<OrvelleLookAndFeel*>(&getLookAndFeel()))
    {
        cachedColors = &orvelle->getColorSet();
        return *cachedColors;
    }
    // Not cached, so a component that gets an OrvelleLookAndFeel later picks up that set on its
    // next call.
    return standardColors();
}

void Colorable::safeRepaint()
{
    // On the message thread the repaint happens now and any older pending flag is dropped, since
    // this repaint covers it; elsewhere only the flag is raised.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        repaintPending = false;
        repaint();
    }
    else
        repaintPending = true;
}

void Colorable::safeRepaintIfNeedRepaint()
{
    // exchange reads and clears the flag in one step, so a request raised just after it is kept
    // for the next tick rather than lost.
    if (repaintPending.exchange(false))
        repaint();
}

void Colorable::receiveEvent(EventType type, int value)
{
    // Only positive values count, and safeRepaint picks between repainting now and raising the
    // flag.
    if (type == LookChanged && value > 0)
        safeRepaint();
}

SharedExtendedTimer& SharedExtendedTimer::instance()
{
    static SharedExtendedTimer timer;
    return timer;
}

void SharedExtendedTimer::setTimeout(const void* caller, std::function<void()> function, int delayMs, int id)
{
    // Negative delays become 0 and run at the next tick. Example: counter 1000 and delay 120 give
    // a due time of 1120, which runs at the first tick at or after it.
    timeouts.push_back({ caller, std::move(function), juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(juce::jmax(0, delayMs)), id });
    // Starts the timer only when it is idle, so a new timeout does not shift the phase of a
    // running timer.
    if (!isTimerRunning())
        startTimer(50);
}

void SharedExtendedTimer::removeTimeoutsWithCaller(const void* caller)
{
    timeouts.erase(std::remove_if(timeouts.begin(), timeouts.end(), [caller](const Timeout& t) { return t.caller == caller; }),
                   timeouts.end());
    if (timeouts.empty())
        stopTimer();
}

int SharedExtendedTimer::getNumPending(const void* caller) const
{
    return static_cast<int>(std::count_if(timeouts.begin(), timeouts.end(), [caller](const Timeout& t) { return t.caller == caller; }));
}

void SharedExtendedTimer::runDue()
{
    const auto now = juce::Time::getMillisecondCounter();
    std::vector<Timeout> due;
    for (auto it = timeouts.begin(); it != timeouts.end();)
    {
        // The difference is read as signed, so the test holds across the counter's wrap: dueMs
        // 0xFFFFFFF0 with now 0x10 gives 0x20, which is due.
        if (static_cast<juce::int32>(now - it->dueMs) >= 0)
        {
            due.push_back(std::move(*it));
            it = timeouts.erase(it);
        }
        else
            ++it;
    }
    // A function may add or remove timeouts; the ones taken out are already off the list.
    for (auto& timeout : due)
        timeout.function();
    // Checked after the functions have run, so a timeout one of them added keeps the timer going.
    if (timeouts.empty())
        stopTimer();
}

void ComponentRepaintTimer::add(juce::Component* component)
{
    // contains takes the same lock again; juce::CriticalSection is re-entrant, so this does not
    // deadlock.
    const juce::ScopedLock sl(lock);
    if (!contains(component))
        components.add(component);
}

void ComponentRepaintTimer::remove(juce::Component* component)
{
    const juce::ScopedLock sl(lock);
    // Walks backwards so that a removal does not skip the next entry, and also drops entries whose
    // component has been deleted.
    for (int i = components.size(); --i >= 0;)
        if (components.getReference(i).getComponent() == component || components.getReference(i) == nullptr)
            components.remove(i);
}

bool ComponentRepaintTimer::contains(juce::Component* component) const
{
    const juce::ScopedLock sl(lock);
    for (const auto& c : components)
        if (c.getComponent() == component)
            return true;
    return false;
}

void ComponentRepaintTimer::tick()
{
    const juce::ScopedLock sl(lock);
    for (auto& c : components)
    {
        // A SafePointer reads null once its component is deleted; such entries are skipped here
        // and cleared by a later remove.
        if (auto* component = c.getComponent())
        {
            // A Colorable repaints only when its flag is raised; any other component repaints on
            // every tick.
            if (auto* colorable = dynamic_cast<Colorable*>(component))
                colorable->safeRepaintIfNeedRepaint();
            else
                component->repaint();
        }
    }
}

// Example: a largest block of 300 samples gives 33 ms, and 4096 samples give 66 ms.
int ComponentRepaintTimer::intervalForBlockSize(int maximumBlockSize)
{
    if (maximumBlockSize < 256)
        return 25;
    if (maximumBlockSize < 512)
        return 33;
    if (maximumBlockSize < 2048)
        return 50;
    return 66;
}
