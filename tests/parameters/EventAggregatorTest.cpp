/*
 * Tests EventAggregator: registration per listener and event type, delivery order, the nesting
 * limit, the enabled and active switches, listener lifetime, global sends and threading. Events
 * sent from other threads to audio listeners wait until the render thread sends or calls
 * deliverAudioEvents. Events sent from a render to message listeners wait until the message thread
 * sends or calls deliverMessageEvents. ScopedAudioThread marks the current thread as a render
 * thread, and the queue is bounded, with overflow counted.
 */
#include "parameters/AudioThread.h"
#include "parameters/EventAggregator.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <future>
#include <thread>
#include <vector>

namespace
{
class EventBus : public ::testing::Test
{
protected:
    std::shared_ptr<EventAggregator> bus = std::make_shared<EventAggregator>("test bus");
};
} // namespace

TEST_F(EventBus, DeliversToEachRegistrationOnceInRegistrationOrder)
{
    std::vector<int> order;
    RecordingListener first, second;
    first.onReceive = [&](EventType, int) { order.push_back(1); };
    second.onReceive = [&](EventType, int) { order.push_back(2); };
    first.listenTo(bus, ParameterChanged);
    second.listenTo(bus, ParameterChanged);
    // A repeated registration is ignored: first still receives each event only once.
    first.listenTo(bus, ParameterChanged); // a repeat changes nothing

    bus->sendEvent(ParameterChanged, 7);
    bus->sendEvent(PatchLoaded, 0); // nobody listens

    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    ASSERT_EQ(first.received.size(), 1u);
    EXPECT_EQ(first.received[0], std::make_pair(ParameterChanged, 7));
}

// The reserved type cannot be registered at all, so the registration count stays 0.
TEST_F(EventBus, RefusesTheReservedType)
{
    RecordingListener listener;
    listener.listenTo(bus, NeverRegistered);
    bus->sendEvent(NeverRegistered, 1);
    EXPECT_TRUE(listener.received.empty());
    EXPECT_EQ(bus->getNumRegistrations(), 0);
}

// Each delivery resends with value + 1 from inside the listener. Delivery stops after four nested
// levels, so the values 0 to 3 arrive and the fifth send is dropped.
TEST_F(EventBus, NestedSendsStopAtFourLevels)
{
    RecordingListener echo;
    echo.onReceive = [&](EventType type, int value) { bus->sendEvent(type, value + 1); };
    echo.listenTo(bus, LookChanged);

    bus->sendEvent(LookChanged, 0);

    ASSERT_EQ(echo.received.size(), 4u);
    EXPECT_EQ(echo.received.back().second, 3);
}

// Events sent while a listener is disabled are dropped, not queued for later.
TEST_F(EventBus, DisabledListenerMissesEventsUntilReEnabled)
{
    RecordingListener listener;
    listener.listenTo(bus, ModulationChanged);
    listener.setEnabled(false);
    bus->sendEvent(ModulationChanged, 1);
    listener.setEnabled(true);
    bus->sendEvent(ModulationChanged, 2);

    ASSERT_EQ(listener.received.size(), 1u);
    EXPECT_EQ(listener.received[0].second, 2);
}

TEST_F(EventBus, InactiveBusDeliversNothing)
{
    RecordingListener listener;
    listener.listenTo(bus, ModulationChanged);
    bus->setActive(false);
    bus->sendEvent(ModulationChanged, 1);
    EXPECT_TRUE(listener.received.empty());
}

// The listener's destructor removes its registration from the bus.
TEST_F(EventBus, DestroyedListenerIsForgotten)
{
    {
        RecordingListener temporary;
        temporary.listenTo(bus, ParameterChanged);
        EXPECT_EQ(bus->getNumRegistrations(), 1);
    }
    EXPECT_EQ(bus->getNumRegistrations(), 0);
    bus->sendEvent(ParameterChanged, 1); // must not touch the dead listener
}

TEST_F(EventBus, GlobalSendRepaintsEveryInstance)
{
    auto otherInstance = std::make_shared<EventAggregator>("other instance");
    RecordingListener here, there;
    here.listenTo(bus, LookChanged);
    there.listenTo(otherInstance, LookChanged);

    // This sendGlobalEvent call (ParameterChanged, 5) reaches the LookChanged listeners on both
    // buses with the value 0.
    EventAggregator::sendGlobalEvent(ParameterChanged, 5);

    ASSERT_EQ(here.received.size(), 1u);
    ASSERT_EQ(there.received.size(), 1u);
    EXPECT_EQ(here.received[0], std::make_pair(LookChanged, 0));
}

// A listener for the audio thread receives nothing while other threads send. The first send from a
// render thread drains the queue in order and then delivers its own event.
TEST_F(EventBus, AudioListenersHearOtherThreadsAtTheNextBlockInOrder)
{
    RecordingListener engine(EventThread::audio);
    engine.listenTo(bus, PatchLoaded);
    engine.listenTo(bus, TransportJumpedBack);

    bus->sendEvent(PatchLoaded, 1); // from the message thread: the render's state is not ours
    std::thread([&] { bus->sendEvent(PatchLoaded, 2); }).join();
    EXPECT_TRUE(engine.received.empty());

    const ScopedAudioThread render;
    // A send from the render arrives at once, behind what was waiting.
    bus->sendEvent(TransportJumpedBack, 3);
    ASSERT_EQ(engine.received.size(), 3u);
    EXPECT_EQ(engine.received[0].second, 1);
    EXPECT_EQ(engine.received[1].second, 2);
    EXPECT_EQ(engine.received[2], std::make_pair(TransportJumpedBack, 3));

    // This send happens while the render guard is still alive, so it is delivered at once and
    // nothing remains for deliverAudioEvents.
    bus->sendEvent(PatchLoaded, 4);
    bus->deliverAudioEvents(); // nothing left over
    EXPECT_EQ(engine.received.size(), 4u);
}

// Sends from a render, whether on another thread or on the message thread under a guard, are
// queued. Message listeners run only on the message thread, in send order.
TEST_F(EventBus, MessageListenersRunOnlyOnTheMessageThreadInOrder)
{
    const auto messageThread = std::this_thread::get_id();
    std::vector<std::thread::id> threads;
    RecordingListener editor;
    editor.onReceive = [&](EventType, int) { threads.push_back(std::this_thread::get_id()); };
    editor.listenTo(bus, ModWheelMovedEvent);

    std::thread([&] {
        const ScopedAudioThread render;
        bus->sendEvent(ModWheelMovedEvent, 1);
        bus->sendEvent(ModWheelMovedEvent, 2);
    }).join();
    {
        // A render on the message thread itself (an offline bounce) queues too.
        const ScopedAudioThread render;
        bus->sendEvent(ModWheelMovedEvent, 3);
    }
    EXPECT_TRUE(editor.received.empty());

    // A send from the message thread delivers what waited first.
    bus->sendEvent(ModWheelMovedEvent, 4);
    ASSERT_EQ(editor.received.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(editor.received[static_cast<size_t>(i)].second, i + 1);
    for (const auto id : threads)
        EXPECT_EQ(id, messageThread);
}

// The slow listener starts a render and waits up to 5 s for it. The render must finish: the audio
// event is delivered within it, while the message event stays queued until deliverMessageEvents.
TEST_F(EventBus, RenderNeverWaitsForASlowEditor)
{
    RecordingListener engine(EventThread::audio), editor, slowEditor;
    engine.listenTo(bus, TransportJumpedBack);
    editor.listenTo(bus, ModWheelMovedEvent);

    // While the message thread is busy inside a listener, a render sends to both kinds; if
    // a send waited for the message thread, the render would never finish.
    std::future_status renderFinished {};
    slowEditor.onReceive = [&](EventType, int) {
        auto render = std::async(std::launch::async, [&] {
            const ScopedAudioThread renderThread;
            bus->deliverAudioEvents();
            bus->sendEvent(TransportJumpedBack, 1);
            bus->sendEvent(ModWheelMovedEvent, 2);
        });
        renderFinished = render.wait_for(std::chrono::seconds(5));
    };
    slowEditor.listenTo(bus, LookChanged);
    bus->sendEvent(LookChanged, 0);

    EXPECT_EQ(renderFinished, std::future_status::ready);
    EXPECT_EQ(engine.received.size(), 1u);
    EXPECT_TRUE(editor.received.empty());
    bus->deliverMessageEvents();
    EXPECT_EQ(editor.received.size(), 1u);
}

// Sends beyond queueCapacity are dropped and counted. The earliest events are kept, so the last
// one delivered carries the value queueCapacity - 1.
TEST_F(EventBus, FullQueueDropsAndCountsInsteadOfWaiting)
{
    RecordingListener editor;
    editor.listenTo(bus, ModWheelMovedEvent);
    std::thread([&] {
        const ScopedAudioThread render;
        for (int i = 0; i < static_cast<int>(EventAggregator::queueCapacity) + 10; ++i)
            bus->sendEvent(ModWheelMovedEvent, i);
    }).join();
    EXPECT_EQ(bus->getNumDroppedEvents(), 10);
    bus->deliverMessageEvents();
    ASSERT_EQ(editor.received.size(), EventAggregator::queueCapacity);
    EXPECT_EQ(editor.received.back().second, static_cast<int>(EventAggregator::queueCapacity) - 1);
}

// writeToParameterShower formats 0.12345 as "0.123" and announces one ParameterDisplayChanged. The
// display text belongs to each bus instance, so the other instance's text is unaffected.
TEST(ParameterDisplay, ShowsValuesWithThreeDecimalsPerInstanceAndAnnouncesTheChange)
{
    auto bus = std::make_shared<EventAggregator>("display");
    auto otherInstance = std::make_shared<EventAggregator>("other display");
    RecordingListener listener;
    listener.listenTo(bus, ParameterDisplayChanged);

    bus->writeToParameterShower(0.12345);
    otherInstance->setParameterDisplayText("another plug-in");

    EXPECT_EQ(bus->getParameterDisplayText(), "0.123");
    EXPECT_EQ(otherInstance->getParameterDisplayText(), "another plug-in");
    EXPECT_EQ(listener.received.size(), 1u);
}
