#pragma once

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

class EventAggregator;

class EventListener
{
public:
    virtual ~EventListener();

    virtual void receiveEvent(EventType type, int value) = 0;

    void setEnabled(bool shouldReceive) { enabled = shouldReceive; }
    bool isEnabled() const { return enabled; }

    void setDebugName(std::string name) { debugName = std::move(name); }
    const std::string& getDebugName() const { return debugName; }

    // Registers for one event type and keeps the aggregator alive for as long as this
    // listener may receive from it; the registrations end with the listener.
    void listenTo(const std::shared_ptr<EventAggregator>& aggregator, EventType type);

protected:
    EventListener() = default;
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

private:
    friend class EventAggregator;
    std::string debugName = "no debug name";
    std::atomic<bool> enabled { true };
    std::shared_ptr<EventAggregator> registeredWith;
};

// A synchronous publish/subscribe bus, one per plug-in instance. Deliveries from every
// instance are serialised by one process-wide lock. The render thread never waits for that
// lock: when another thread holds it, the render thread's events are queued in order and
// delivered by the next render that finds the bus free.
class EventAggregator : public std::enable_shared_from_this<EventAggregator>
{
public:
    explicit EventAggregator(std::string name);
    ~EventAggregator();
    EventAggregator(const EventAggregator&) = delete;
    EventAggregator& operator=(const EventAggregator&) = delete;

    const std::string& getName() const { return name; }

    void registerForEvent(EventType type, EventListener* listener);
    void deRegisterListener2(EventListener* listener);

    // The flag is kept for callers that pass it; delivery does not depend on it.
    void sendEvent(EventType type, int value, bool unused = false);

    // Asks every instance in the process to repaint: sends LookChanged with 0 through each
    // aggregator, whatever the arguments. Gives up when another global send is running.
    static void sendGlobalEvent(EventType type, int value);

    // Delivers events the render thread had to queue. Called at the start of each render.
    void deliverDeferredEvents();

    void setActive(bool shouldDeliver) { active = shouldDeliver; }
    bool isActive() const { return active; }

    int getNumRegistrations() const;

    static constexpr int maxDeferredEvents = 256;

private:
    struct Registration
    {
        EventListener* listener;
        EventType type;
    };
    struct PendingEvent
    {
        EventType type;
        int value;
    };

    void deliverLocked(EventType type, int value);
    void flushDeferredLocked();

    std::string name;
    std::vector<Registration> registrations;
    std::atomic<bool> active { true };

    std::array<PendingEvent, maxDeferredEvents> deferred {};
    int numDeferred = 0;
};

// The one-line text the editor shows under its knobs. Writers set it, then send
// ParameterDisplayChanged through their instance's aggregator.
void setParameterDisplayText(EventAggregator& aggregator, const std::string& text);
void writeToParameterShower(EventAggregator& aggregator, double value);
std::string getParameterDisplayText();
