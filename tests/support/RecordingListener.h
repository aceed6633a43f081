#pragma once

#include "parameters/EventAggregator.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// Remembers every event it hears, in order; optionally runs a reaction to each. Listens on
// the message thread (the test's main thread) unless told otherwise.
struct RecordingListener : EventListener
{
    explicit RecordingListener(EventThread thread = EventThread::message) : EventListener(thread) {}

    std::vector<std::pair<EventType, int>> received;
    std::function<void(EventType, int)> onReceive;

    void receiveEvent(EventType type, int value) override
    {
        received.emplace_back(type, value);
        if (onReceive)
            onReceive(type, value);
    }

    int count(EventType type) const
    {
        return static_cast<int>(std::count_if(received.begin(), received.end(), [&](const auto& e) { return e.first == type; }));
    }

    int count(EventType type, int value) const
    {
        return static_cast<int>(std::count(received.begin(), received.end(), std::make_pair(type, value)));
    }
};
