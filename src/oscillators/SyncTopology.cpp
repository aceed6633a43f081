/*
 * Turns the sync switches into one voice's routes and each slot's sync role, then merges the lists
 * slot 2 follows. deriveSyncTopology comes first, and mergeSyncListsForSlot2 uses its routes once
 * lists A and B are filled.
 */
#include "oscillators/SyncTopology.h"

#include "parameters/ParameterHandler.h"

namespace
{
bool isOn(const ParameterHandler& parameters, int index)
{
    return parameters.getEffectiveValue(index) > 0.0;
}

OscillatorSyncEnum modeOf(bool follows, bool reports)
{
    return static_cast<OscillatorSyncEnum>((follows ? 2 : 0) | (reports ? 1 : 0));
}
} // namespace

SyncTopology deriveSyncTopology(const ParameterHandler& parameters)
{
    // A slot that syncs itself takes part in no route, as source or follower.
    bool selfSynced[3];
    for (int slot = 0; slot < 3; ++slot)
        selfSynced[slot] = isOn(parameters, params::osc_sync(slot));

    SyncTopology topology;
    auto& routes = topology.routes;
    // For example, when slot 1 follows slot 0 while slot 1's own osc_sync is on, there is no
    // route, and slot 1 also loses 1 -> 2.
    routes.from0To1 = isOn(parameters, params::osc_sync_to_0(1)) && !selfSynced[0] && !selfSynced[1];
    routes.from0To2 = isOn(parameters, params::osc_sync_to_0(2)) && !selfSynced[0] && !selfSynced[2];
    routes.from1To2 = isOn(parameters, params::osc_sync_to_1(2)) && !selfSynced[1] && !selfSynced[2];

    topology.modes[0] = modeOf(false, routes.from0To1 || routes.from0To2);
    // Only slot 1 can be both: routes 0 -> 1 and 1 -> 2 make it SyncInAndOut (3).
    topology.modes[1] = modeOf(routes.from0To1, routes.from1To2);
    topology.modes[2] = modeOf(routes.from0To2 || routes.from1To2, false);
    return topology;
}

void mergeSyncListsForSlot2(const SyncRoutes& routes, const SyncData& a, const SyncData& b, SyncData& c)
{
    if (routes.from0To2)
        c.addSyncsFrom(a);
    if (routes.from1To2)
        c.addSyncsFrom(b);
}
