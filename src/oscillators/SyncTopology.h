#pragma once

#include "oscillators/SyncData.h"

#include <array>

class ParameterHandler;

// Which slots hard-sync which in a voice this block. Slot 0 reports into list A, slot 1
// follows A and reports into B, slot 2 follows C, which is A and/or B merged.
struct SyncRoutes
{
    bool from0To1 = false;
    bool from0To2 = false;
    bool from1To2 = false;
};

struct SyncTopology
{
    SyncRoutes routes;
    std::array<OscillatorSyncEnum, 3> modes { OscillatorSyncEnum::NoSync, OscillatorSyncEnum::NoSync, OscillatorSyncEnum::NoSync };
};

// A route s -> f is on when f's osc_sync_to_<s> is above 0 and neither slot's own osc_sync
// control is (effective values). osc_sync_to_2 has no effect.
SyncTopology deriveSyncTopology(const ParameterHandler& parameters);

// Before slot 2 renders: appends A to C for route 0 -> 2 and B to C for route 1 -> 2, in
// sample order.
void mergeSyncListsForSlot2(const SyncRoutes& routes, const SyncData& a, const SyncData& b, SyncData& c);
