/*
 * Routes events from any thread to listeners, which are split into an audio channel and a message
 * channel by each listener's event thread. A send delivers at once only on the channel's own
 * thread: the render through a try-lock, the message thread under the lock. Otherwise the event
 * waits in that channel's bounded queue for a deliver call or the next direct delivery. Per-type
 * interest counts let a send skip channels that no one listens to.
 */
#include "parameters/EventAggregator.h"

#include "parameters/AudioThread.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>

namespace
{
// Guards the list of aggregators that sendGlobalEvent walks. Never taken by a render.
juce::CriticalSection& globalListLock()
{
    static juce::CriticalSection lock;
    return lock;
}

std::vector<EventAggregator*>& allAggregators()
{
    static std::vector<EventAggregator*> aggregators;
    return aggregators;
}

// Depth of nested deliveries on this thread. A listener that sends from receiveEvent is
// re-entered at most four levels deep; deeper sends are dropped.
thread_local int nestingDepth = 0;
// A delivery runs only at depths 0 to 3, so a send from the fourth nested receiveEvent sees depth
// 4 and is dropped.
constexpr int maxNestingBeforeSend = 3;

constexpr int firstInterestType = 1000;

int interestIndex(EventType type)
{
    const int index = static_cast<int>(type) - firstInterestType;
    // Only types 1000 to 1063 have interest counters, so type 1005 uses slot 5. Any other type
    // yields -1 and always counts as wanted.
    return index >= 0 && index < 64 ? index : -1;
}
} // namespace

EventListener::~EventListener()
{
    if (registeredWith != nullptr)
        registeredWith->removeListener(this);
}

void EventListener::listenTo(const std::shared_ptr<EventAggregator>& aggregator, EventType type)
{
    if (aggregator == nullptr)
        return;
    // Moving to another aggregator first drops every registration the listener had with the old
    // one, since removeListener clears all of its types.
    if (registeredWith != nullptr && registeredWith != aggregator)
        registeredWith->removeListener(this);
    registeredWith = aggregator;
    aggregator->registerForEvent(type, this);
}

bool EventAggregator::Channel::isInterested(EventType type) const
{
    const int index = interestIndex(type);
    return index < 0 || interest[static_cast<size_t>(index)].load(std::memory_order_acquire) > 0;
}

EventAggregator::EventAggregator(std::string aggregatorName) : name(std::move(aggregatorName))
{
    const juce::ScopedLock global(globalListLock());
    allAggregators().push_back(this);
}

EventAggregator::~EventAggregator()
{
    const juce::ScopedLock global(globalListLock());
    auto& list = allAggregators();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void EventAggregator::registerForEvent(EventType type, EventListener* listener)
{
    if (type == NeverRegistered || listener == nullptr)
        return;

    if (listener->registeredWith == nullptr)
        listener->registeredWith = weak_from_this().lock();

    // The listener's event thread picks the channel. A repeat of the same listener and type is
    // ignored, so interest counts each pair once.
    Channel& channel = channelFor(listener->getEventThread());
    const juce::ScopedLock lock(channel.lock);
    const bool present = std::any_of(channel.registrations.begin(), channel.registrations.end(), [&](const Registration& r) {
        return r.listener == listener && r.type == type;
    });
    if (present)
        return;
    channel.registrations.push_back({ listener, type });
    if (const int index = interestIndex(type); index >= 0)
        channel.interest[static_cast<size_t>(index)].fetch_add(1, std::memory_order_acq_rel);
}

void EventAggregator::removeListener(EventListener* listener)
{
    Channel& channel = channelFor(listener->getEventThread());
    // juce::CriticalSection is re-entrant, so a listener may unregister from its own receiveEvent
    // while this thread already holds the lock.
    const juce::ScopedLock lock(channel.lock);
    for (auto& registration : channel.registrations)
    {
        if (registration.listener != listener)
            continue;
        if (const int index = interestIndex(registration.type); index >= 0)
            channel.interest[static_cast<size_t>(index)].fetch_sub(1, std::memory_order_acq_rel);
        // A delivery on this thread may be walking the list: blank the entry now, close the
        // gap when the walk is over.
        registration.listener = nullptr;
        channel.needsCompaction = true;
    }
    // Blanked entries stay until a later removal finds no delivery running on the channel. Until
    // then, deliveries and counts skip them.
    if (channel.delivering == 0 && channel.needsCompaction)
    {
        auto& list = channel.registrations;
        list.erase(std::remove_if(list.begin(), list.end(), [](const Registration& r) { return r.listener == nullptr; }), list.end());
        channel.needsCompaction = false;
    }
}

int EventAggregator::getNumRegistrations() const
{
    int count = 0;
    for (const Channel* channel : { &audio, &message })
    {
        const juce::ScopedLock lock(channel->lock);
        count += static_cast<int>(std::count_if(channel->registrations.begin(), channel->registrations.end(),
                                                [](const Registration& r) { return r.listener != nullptr; }));
    }
    return count;
}

void EventAggregator::sendEvent(EventType type, int value)
{
    if (!active)
        return;

    const bool rendering = ScopedAudioThread::isCurrentThreadRendering();

    if (audio.isInterested(type))
    {
        // On the render thread, audio listeners are served at once only if the lock is free. When
        // another thread holds it, the event is queued and the render does not wait.
        if (rendering)
        {
            const juce::ScopedTryLock lock(audio.lock);
            if (lock.isLocked())
            {
                flushLocked(audio);
                deliverLocked(audio, type, value);
            }
            else
            {
                enqueue(audio, type, value);
            }
        }
        else
        {
            // Off the render thread, audio events are never delivered directly. They wait for
            // deliverAudioEvents or the next direct delivery on the render thread.
            enqueue(audio, type, value);
        }
    }

    if (message.isInterested(type))
    {
        // A render that happens to run on the message thread (an offline bounce) still
        // leaves the editor's work to the pump.
        if (!rendering && juce::MessageManager::existsAndIsCurrentThread())
        {
            const juce::ScopedLock lock(message.lock);
            flushLocked(message);
            deliverLocked(message, type, value);
        }
        else
        {
            // For a render, or for any thread but the message thread, message listeners get the
            // event later through deliverMessageEvents.
            enqueue(message, type, value);
        }
    }
}

void EventAggregator::deliverAudioEvents()
{
    const juce::ScopedTryLock lock(audio.lock);
    if (lock.isLocked())
        flushLocked(audio);
}

void EventAggregator::deliverMessageEvents()
{
    const juce::ScopedLock lock(message.lock);
    flushLocked(message);
}

void EventAggregator::enqueue(Channel& channel, EventType type, int value)
{
    // A full queue drops the event and only counts it in droppedEvents, so the sender never
    // blocks.
    if (!channel.queue.push({ type, value }))
        droppedEvents.fetch_add(1, std::memory_order_relaxed);
}

void EventAggregator::flushLocked(Channel& channel)
{
    Event event;
    // Pops happen only under the channel lock, which keeps the queue's single consumer to one
    // thread at a time. Queued events go out before the caller's new one.
    while (channel.queue.pop(event))
        deliverLocked(channel, event.type, event.value);
}

void EventAggregator::deliverLocked(Channel& channel, EventType type, int value)
{
    if (!active || nestingDepth > maxNestingBeforeSend)
        return;

    ++nestingDepth;
    ++channel.delivering;
    // Listeners may register more while we walk: the end is read again after each call.
    for (size_t i = 0; i < channel.registrations.size() && active; ++i)
    {
        // The entry is copied and indexed rather than iterated, because a listener's
        // registerForEvent may append to the vector and reallocate it during the call.
        const Registration registration = channel.registrations[i];
        if (registration.type == type && registration.listener != nullptr && registration.listener->isEnabled())
            registration.listener->receiveEvent(type, value);
    }
    --channel.delivering;
    --nestingDepth;
}

void EventAggregator::sendGlobalEvent(EventType, int)
{
    // While another thread is adding or removing an aggregator, the event is skipped. Whatever
    // type is passed, each aggregator gets LookChanged with value 0.
    const juce::ScopedTryLock global(globalListLock());
    if (!global.isLocked())
        return;
    for (auto* aggregator : allAggregators())
        aggregator->sendEvent(LookChanged, 0);
}

void EventAggregator::setParameterDisplayText(const std::string& text)
{
    {
        const juce::ScopedLock lock(displayTextLock);
        displayText = text;
    }
    sendEvent(ParameterDisplayChanged, 0);
}

void EventAggregator::writeToParameterShower(double value)
{
    char text[64];
    // For example, 0.5 becomes 0.500 and -2 becomes -2.000. snprintf cuts off anything longer than
    // 63 characters.
    std::snprintf(text, sizeof(text), "%.3f", value);
    setParameterDisplayText(text);
}

std::string EventAggregator::getParameterDisplayText() const
{
    const juce::ScopedLock lock(displayTextLock);
    return displayText;
}
