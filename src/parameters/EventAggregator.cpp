#include "parameters/EventAggregator.h"

#include "engine/AudioThread.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>

namespace
{
// Serialises every delivery and registration of every instance in the process.
juce::CriticalSection& eventLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// Guards the list of aggregators and the global sends that walk it.
juce::CriticalSection& globalEventLock()
{
    static juce::CriticalSection lock;
    return lock;
}

std::vector<EventAggregator*>& allAggregators()
{
    static std::vector<EventAggregator*> aggregators;
    return aggregators;
}

// Depth of nested deliveries, guarded by eventLock. A listener that sends from
// receiveEvent is re-entered at most four levels deep.
int nestingDepth = 0;
constexpr int maxNestingBeforeSend = 3;

juce::CriticalSection& displayTextLock()
{
    static juce::CriticalSection lock;
    return lock;
}

std::string& displayText()
{
    static std::string text;
    return text;
}
} // namespace

EventListener::~EventListener()
{
    const juce::ScopedLock lock(eventLock());
    if (registeredWith != nullptr)
        registeredWith->deRegisterListener2(this);
}

void EventListener::listenTo(const std::shared_ptr<EventAggregator>& aggregator, EventType type)
{
    if (aggregator == nullptr)
        return;
    const juce::ScopedLock lock(eventLock());
    if (registeredWith != nullptr && registeredWith != aggregator)
        registeredWith->deRegisterListener2(this);
    registeredWith = aggregator;
    aggregator->registerForEvent(type, this);
}

EventAggregator::EventAggregator(std::string aggregatorName) : name(std::move(aggregatorName))
{
    const juce::ScopedLock global(globalEventLock());
    const juce::ScopedLock lock(eventLock());
    allAggregators().push_back(this);
}

EventAggregator::~EventAggregator()
{
    const juce::ScopedLock global(globalEventLock());
    const juce::ScopedLock lock(eventLock());
    auto& list = allAggregators();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void EventAggregator::registerForEvent(EventType type, EventListener* listener)
{
    if (type == NeverRegistered || listener == nullptr)
        return;

    const juce::ScopedLock lock(eventLock());
    if (listener->registeredWith == nullptr)
        listener->registeredWith = weak_from_this().lock();
    ++nestingDepth;
    const bool present = std::any_of(registrations.begin(), registrations.end(), [&](const Registration& r) {
        return r.listener == listener && r.type == type;
    });
    if (!present)
        registrations.push_back({ listener, type });
    --nestingDepth;
}

void EventAggregator::deRegisterListener2(EventListener* listener)
{
    // Small values are never real objects; callers pass them by mistake for "no listener".
    if (reinterpret_cast<std::uintptr_t>(listener) < 4096)
        return;
    const juce::ScopedLock lock(eventLock());
    registrations.erase(std::remove_if(registrations.begin(), registrations.end(),
                                       [&](const Registration& r) { return r.listener == listener; }),
                        registrations.end());
}

int EventAggregator::getNumRegistrations() const
{
    const juce::ScopedLock lock(eventLock());
    return static_cast<int>(registrations.size());
}

void EventAggregator::sendEvent(EventType type, int value, bool)
{
    if (!ScopedAudioThread::isCurrentThreadRendering())
    {
        const juce::ScopedLock lock(eventLock());
        deliverLocked(type, value);
        return;
    }

    // Queue first so events keep their order when an earlier one is still waiting.
    if (numDeferred < maxDeferredEvents)
        deferred[static_cast<size_t>(numDeferred++)] = { type, value };

    const juce::ScopedTryLock lock(eventLock());
    if (lock.isLocked())
        flushDeferredLocked();
}

void EventAggregator::deliverDeferredEvents()
{
    if (numDeferred == 0)
        return;
    const juce::ScopedTryLock lock(eventLock());
    if (lock.isLocked())
        flushDeferredLocked();
}

void EventAggregator::flushDeferredLocked()
{
    // A listener may send again while we deliver; those land behind the ones in hand.
    for (int i = 0; i < numDeferred; ++i)
    {
        const auto event = deferred[static_cast<size_t>(i)];
        deliverLocked(event.type, event.value);
    }
    numDeferred = 0;
}

void EventAggregator::deliverLocked(EventType type, int value)
{
    if (!active || nestingDepth > maxNestingBeforeSend)
        return;

    ++nestingDepth;
    for (size_t i = 0; i < registrations.size() && active; ++i)
    {
        const Registration registration = registrations[i];
        if (registration.type == type && registration.listener != nullptr && registration.listener->isEnabled())
            registration.listener->receiveEvent(type, value);
    }
    --nestingDepth;
}

void EventAggregator::sendGlobalEvent(EventType, int)
{
    const juce::ScopedTryLock global(globalEventLock());
    if (!global.isLocked())
        return;
    for (auto* aggregator : allAggregators())
        aggregator->sendEvent(LookChanged, 0);
}

void setParameterDisplayText(EventAggregator& aggregator, const std::string& text)
{
    {
        const juce::ScopedLock lock(displayTextLock());
        displayText() = text;
    }
    aggregator.sendEvent(ParameterDisplayChanged, 0);
}

void writeToParameterShower(EventAggregator& aggregator, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", value);
    setParameterDisplayText(aggregator, text);
}

std::string getParameterDisplayText()
{
    const juce::ScopedLock lock(displayTextLock());
    return displayText();
}
