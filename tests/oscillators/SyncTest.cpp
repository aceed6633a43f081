/*
 * Tests SyncData, a fixed-capacity list of sync points that each hold a sample index within the
 * block and a fraction. It also tests the sync topology that deriveSyncTopology reads from the
 * slot parameters: the routes between slots and each slot's OscillatorSyncEnum mode. Finally it
 * checks how mergeSyncListsForSlot2 combines the source lists for slot 2.
 */
#include "oscillators/SyncData.h"
#include "oscillators/SyncTopology.h"
#include "SlotFixture.h"

#include <gtest/gtest.h>

// list holds 30 odd indices (1 to 59), and other holds 30 even ones (0 to 58). The merge keeps
// sample order and stops at capacity, 48 here, so only the evens 0 to 34 get in.
TEST(SyncData, AppendingStopsAtCapacityAndKeepsSampleOrder)
{
    SyncData list, other;
    for (int i = 0; i < 30; ++i)
    {
        list.add(2 * i + 1, 0.5f);
        other.add(2 * i, 0.5f);
    }
    list.addSyncsFrom(other);

    ASSERT_EQ(list.count, SyncData::capacity);
    for (int k = 1; k < list.count; ++k)
        EXPECT_LT(list.points[k - 1].sampleIndex, list.points[k].sampleIndex);
    EXPECT_EQ(list.points[0].sampleIndex, 0) << "the first 18 of the appended list are in";
    EXPECT_EQ(list.points[47].sampleIndex, 59) << "all 30 of its own are kept";

    // add on a full list is ignored and the count stays at capacity.
    list.add(100, 0.0f);
    EXPECT_EQ(list.count, SyncData::capacity);
}

// Points that share a sample index are ordered by fraction.
TEST(SyncData, SortsBySampleThenFraction)
{
    SyncData list;
    list.add(5, 0.1f);
    list.add(3, 0.7f);
    list.add(3, 0.2f);
    list.sort();
    const SyncData::SyncPoint expected[] = { { 3, 0.2f }, { 3, 0.7f }, { 5, 0.1f } };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(list.points[k].sampleIndex, expected[k].sampleIndex);
        EXPECT_EQ(list.points[k].fraction, expected[k].fraction);
    }
}

// Any non-zero sync-to value, even 0.01, makes a route. A source becomes SyncOut, a follower
// SyncIn, and a slot that is both becomes SyncInAndOut. A self-sync setting on any routed slot
// disables every route, but a self-synced slot outside the routes leaves them alone. Sync-to-2
// settings are ignored.
TEST(SyncTopology, RoutesAndModesFollowTheSlotParameters)
{
    using M = OscillatorSyncEnum;
    struct Setting
    {
        int index;
        double value;
    };
    const struct
    {
        const char* name;
        std::vector<Setting> settings;
        SyncRoutes routes;
        M mode0, mode1, mode2;
    } cases[] = {
        { "nothing", {}, {}, M::NoSync, M::NoSync, M::NoSync },
        { "1 follows 0", { { params::osc_sync_to_0(1), 0.01 } }, { true, false, false }, M::SyncOut, M::SyncIn, M::NoSync },
        { "2 follows 0", { { params::osc_sync_to_0(2), 1.0 } }, { false, true, false }, M::SyncOut, M::NoSync, M::SyncIn },
        { "2 follows 1", { { params::osc_sync_to_1(2), 1.0 } }, { false, false, true }, M::NoSync, M::SyncOut, M::SyncIn },
        { "chain 0 -> 1 -> 2", { { params::osc_sync_to_0(1), 1.0 }, { params::osc_sync_to_1(2), 1.0 } }, { true, false, true }, M::SyncOut, M::SyncInAndOut, M::SyncIn },
        { "2 follows both", { { params::osc_sync_to_0(2), 1.0 }, { params::osc_sync_to_1(2), 1.0 } }, { false, true, true }, M::SyncOut, M::SyncOut, M::SyncIn },
        { "self-synced source", { { params::osc_sync_to_0(1), 1.0 }, { params::osc_sync(0), 0.5 } }, {}, M::NoSync, M::NoSync, M::NoSync },
        { "self-synced follower", { { params::osc_sync_to_0(2), 1.0 }, { params::osc_sync_to_1(2), 1.0 }, { params::osc_sync(2), 0.1 } }, {}, M::NoSync, M::NoSync, M::NoSync },
        { "a self-synced bystander", { { params::osc_sync_to_0(1), 1.0 }, { params::osc_sync(2), 1.0 } }, { true, false, false }, M::SyncOut, M::SyncIn, M::NoSync },
        { "sync to 2 does nothing", { { params::osc_sync_to_2(0), 1.0 }, { params::osc_sync_to_2(1), 1.0 } }, {}, M::NoSync, M::NoSync, M::NoSync },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SlotFixture fixture;
        for (const auto& s : c.settings)
            fixture.set(s.index, s.value);
        const auto topology = deriveSyncTopology(fixture.parameters);
        EXPECT_EQ(topology.routes.from0To1, c.routes.from0To1);
        EXPECT_EQ(topology.routes.from0To2, c.routes.from0To2);
        EXPECT_EQ(topology.routes.from1To2, c.routes.from1To2);
        EXPECT_EQ(topology.modes[0], c.mode0);
        EXPECT_EQ(topology.modes[1], c.mode1);
        EXPECT_EQ(topology.modes[2], c.mode2);
    }
}

// The merge orders points by sample and then by fraction, so b's (10, 0.2) comes before a's (10,
// 0.5). With routes {0→1, 1→2}, only b's two points reach slot 2.
TEST(SyncTopology, SlotTwoFollowsTheMergedListsInOrder)
{
    SyncData a, b, c;
    a.add(10, 0.5f);
    a.add(200, 0.1f);
    b.add(10, 0.2f);
    b.add(50, 0.9f);

    mergeSyncListsForSlot2({ false, true, true }, a, b, c);
    const int expected[][2] = { { 10, 2 }, { 10, 5 }, { 50, 9 }, { 200, 1 } };
    ASSERT_EQ(c.count, 4);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(c.points[k].sampleIndex, expected[k][0]);
        EXPECT_FLOAT_EQ(c.points[k].fraction, expected[k][1] / 10.0f);
    }

    SyncData onlyB;
    mergeSyncListsForSlot2({ true, false, true }, a, b, onlyB);
    EXPECT_EQ(onlyB.count, 2) << "route 0 -> 1 does not feed slot 2";
}
