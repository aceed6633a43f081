#pragma once

#include "parameters/BoundedQueue.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The numbers that travel on the bus. Values outside this list may be sent too; the bus
// treats an event type as a plain integer.
enum EventType : int
{
    ParameterChanged = 1000,       // value: parameter index
    ChoiceChanged = 1001,
    KnobContextMenuAction = 1005,
    PatchLoaded = 1008,
    LookChanged = 1010,
    WaveTableChanged = 1011,       // value: slot, or -1 for all
    UnusedEvent1012 = 1012,
    LogoClicked = 1015,
    SampleRateChanged = 1017,
    OscillatorTypeChanged = 1019,
    OnlineCheckResult = 1021,
    EditorContextCommand = 1022,
    NeverRegistered = 1024,
    ModulationChanged = 1025,
    ParameterDisplayChanged = 1026,
    TransportJumpedBack = 1027,
    OversamplingChanged = 1028,
    PitchWheelMovedEvent = 1029,   // value: 0..16383
    ModWheelMovedEvent = 1030,     // value: 0..127
    ShowPresetBrowser = 1031,
    SavePreset = 1032,
};

// Which thread a listener's receiveEvent runs on, whoever sends.
enum class EventThread
{
    // The render thread: at once when the render sends, otherwise at the start of the next
    // block. Engine parts listen this way: their state is the render's, so nothing else may
    // touch it, and a listener here must not wait for anything.
    audio,
    // The message thread: at once when it sends, otherwise from the instance's message pump,
    // in the order sent. The editor listens this way.
    message,
};

class EventAggregator;

class EventListener
{
public:
    virtual ~EventListener();

    virtual void receiveEvent(EventType type, int value) = 0;

    EventThread getEventThread() const { return thread; }

    void setEnabled(bool shouldReceive) { enabled = shouldReceive; }
    bool isEnabled() const { return enabled; }

    void setDebugName(std::string name) { debugName = std::move(name); }
    const std::string& getDebugName() const { return debugName; }

    // Registers for one event type and keeps the aggregator alive for as long as this
    // listener may receive from it; the registrations end with the listener.
    void listenTo(const std::shared_ptr<EventAggregator>& aggregator, EventType type);

protected:
    explicit EventListener(EventThread deliveryThread) : thread(deliveryThread) {}
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

private:
    friend class EventAggregator;
    const EventThread thread;
    std::string debugName = "no debug name";
    std::atomic<bool> enabled { true };
    std::shared_ptr<EventAggregator> registeredWith;
};

// The publish/subscribe bus of one plug-in instance. An event is a type and one integer.
// Each listener hears it on the thread it asked for (EventThread), in the order sent, so a
// sender on any thread never runs another thread's code and never waits: what cannot be
// delivered at once goes into a fixed-size queue for the listener's thread. Instances have
// nothing in common but the list that sendGlobalEvent walks.
class EventAggregator : public std::enable_shared_from_this<EventAggregator>
{
public:
    explicit EventAggregator(std::string name);
    ~EventAggregator();
    EventAggregator(const EventAggregator&) = delete;
    EventAggregator& operator=(const EventAggregator&) = delete;

    const std::string& getName() const { return name; }

    // Appends the listener unless it already listens to the type. Type 1024 is refused.
    // Not from the render thread.
    void registerForEvent(EventType type, EventListener* listener);

    // Any thread, without waiting. See EventThread for when each listener hears it.
    void sendEvent(EventType type, int value);

    // Message thread: asks every instance in the process to repaint (LookChanged, 0),
    // whatever the arguments. Gives up when another global send is running.
    static void sendGlobalEvent(EventType type, int value);

    // The render, at the start of each block: what audio listeners missed since the last.
    void deliverAudioEvents();
    // The message thread's pump: what message listeners missed since the last call.
    void deliverMessageEvents();

    void setActive(bool shouldDeliver) { active = shouldDeliver; }
    bool isActive() const { return active; }

    int getNumRegistrations() const;

    // The one-line text the editor shows under its knobs, one per instance. Writers set it,
    // which sends ParameterDisplayChanged.
    void setParameterDisplayText(const std::string& text);
    void writeToParameterShower(double value);
    std::string getParameterDisplayText() const;

    static constexpr size_t queueCapacity = 1024;
    // Sends that arrived while a queue was full. A listener that falls this far behind has
    // missed events; counted so that tests and diagnostics can see it.
    int getNumDroppedEvents() const { return droppedEvents; }

private:
    friend class EventListener;

    struct Registration
    {
        EventListener* listener;
        EventType type;
    };
    struct Event
    {
        EventType type {};
        int value = 0;
    };
    // The registrations of one delivery thread, with their queue.
    struct Channel
    {
        juce::CriticalSection lock;
        std::vector<Registration> registrations;
        BoundedQueue<Event, queueCapacity> queue;
        // Listeners per event type, readable without the lock: a send queues only what some
        // listener will take.
        std::array<std::atomic<int>, 64> interest {};
        int delivering = 0;
        bool needsCompaction = false;

        bool isInterested(EventType type) const;
    };

    Channel& channelFor(EventThread thread) { return thread == EventThread::audio ? audio : message; }
    void removeListener(EventListener* listener);
    void enqueue(Channel& channel, EventType type, int value);
    void deliverLocked(Channel& channel, EventType type, int value);
    void flushLocked(Channel& channel);

    std::string name;
    std::atomic<bool> active { true };
    std::atomic<int> droppedEvents { 0 };
    Channel audio, message;

    mutable juce::CriticalSection displayTextLock;
    std::string displayText;
};
