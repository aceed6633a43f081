#include "engine/AudioThread.h"
#include "parameters/EventAggregator.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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
    first.listenTo(bus, ParameterChanged); // a repeat changes nothing

    bus->sendEvent(ParameterChanged, 7);
    bus->sendEvent(PatchLoaded, 0); // nobody listens

    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    ASSERT_EQ(first.received.size(), 1u);
    EXPECT_EQ(first.received[0], std::make_pair(ParameterChanged, 7));
}

TEST_F(EventBus, RefusesTheReservedType)
{
    RecordingListener listener;
    listener.listenTo(bus, NeverRegistered);
    bus->sendEvent(NeverRegistered, 1);
    EXPECT_TRUE(listener.received.empty());
    EXPECT_EQ(bus->getNumRegistrations(), 0);
}

TEST_F(EventBus, NestedSendsStopAtFourLevels)
{
    RecordingListener echo;
    echo.onReceive = [&](EventType type, int value) { bus->sendEvent(type, value + 1); };
    echo.listenTo(bus, LookChanged);

    bus->sendEvent(LookChanged, 0);

    ASSERT_EQ(echo.received.size(), 4u);
    EXPECT_EQ(echo.received.back().second, 3);
}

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

    EventAggregator::sendGlobalEvent(ParameterChanged, 5);

    ASSERT_EQ(here.received.size(), 1u);
    ASSERT_EQ(there.received.size(), 1u);
    EXPECT_EQ(here.received[0], std::make_pair(LookChanged, 0));
}

TEST_F(EventBus, RenderThreadQueuesWhileAnotherThreadDeliversAndKeepsOrder)
{
    RecordingListener listener;
    listener.listenTo(bus, ModWheelMovedEvent);

    juce::WaitableEvent insideDelivery, mayFinish;
    RecordingListener slowEditor;
    slowEditor.onReceive = [&](EventType, int) {
        insideDelivery.signal();
        mayFinish.wait(5000);
    };
    slowEditor.listenTo(bus, LookChanged);
    std::thread editorThread([&] { bus->sendEvent(LookChanged, 0); });
    ASSERT_TRUE(insideDelivery.wait(5000));

    {
        const ScopedAudioThread renderThread;
        bus->sendEvent(ModWheelMovedEvent, 10); // must not wait for the editor
        bus->sendEvent(ModWheelMovedEvent, 20);
        EXPECT_TRUE(listener.received.empty());
    }
    mayFinish.signal();
    editorThread.join();

    {
        const ScopedAudioThread renderThread;
        bus->deliverDeferredEvents();
    }
    ASSERT_EQ(listener.received.size(), 2u);
    EXPECT_EQ(listener.received[0].second, 10);
    EXPECT_EQ(listener.received[1].second, 20);
}

TEST(ParameterDisplay, ShowsValuesWithThreeDecimalsAndAnnouncesTheChange)
{
    auto bus = std::make_shared<EventAggregator>("display");
    RecordingListener listener;
    listener.listenTo(bus, ParameterDisplayChanged);

    writeToParameterShower(*bus, 0.12345);

    EXPECT_EQ(getParameterDisplayText(), "0.123");
    EXPECT_EQ(listener.received.size(), 1u);
}
