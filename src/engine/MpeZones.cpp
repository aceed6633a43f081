/*
 * Tracks the two MPE zones, maps channels to roles and holds each zone's bend ranges. Separately,
 * it decodes registered-parameter controller sequences per channel. configure and setLayout size
 * the zones, and roleOf and managerOf classify a channel from the current sizes. setBendRange
 * stores a range in the zone that owns the channel. RegisteredParameters keeps its own selection
 * state per channel and only reports completed data, leaving the caller to act on it.
 */
#include "engine/MpeZones.h"

#include <algorithm>

namespace
{
// Channels 2..15 lie between the two managers: both zones together have at most 14 members.
constexpr int membersOfBothZones = 14;
} // namespace

const MpeZones::Zone* MpeZones::zoneOf(int managerChannel) const
{
    if (managerChannel == lowerManager)
        return &lower;
    if (managerChannel == upperManager)
        return &upper;
    return nullptr;
}

MpeZones::Zone* MpeZones::zoneOf(int managerChannel)
{
    // The non-const lookup reuses the const one; the pointer it returns refers to members of this
    // non-const object.
    return const_cast<Zone*>(static_cast<const MpeZones*>(this)->zoneOf(managerChannel));
}

void MpeZones::configure(int managerChannel, int members)
{
    Zone* zone = zoneOf(managerChannel);
    if (zone == nullptr)
        return;
    // Example: lower holds 15 and upper is configured with 5. Since 5 + 15 exceeds 14, lower
    // shrinks to 9; configuring either zone with 14 or more leaves the other at 0.
    Zone& other = zone == &lower ? upper : lower;
    *zone = Zone {};
    // The zone was just reset, so its bend ranges are back at their defaults and only the size is
    // set here.
    zone->members = std::clamp(members, 0, maxMembers);
    // The newer zone wins: the other one shrinks, or goes when nothing is left for it.
    if (zone->members > 0 && other.members > 0 && zone->members + other.members > membersOfBothZones)
        other.members = std::max(0, membersOfBothZones - zone->members);
}

void MpeZones::setLayout(int lowerMembers, int upperMembers)
{
    // Upper is configured first and lower last, so where the two together exceed 14 channels the
    // lower zone keeps its size and the upper gives way.
    lower = upper = Zone {};
    configure(upperManager, upperMembers);
    configure(lowerManager, lowerMembers);
}

MpeZones::Role MpeZones::roleOf(int channel) const
{
    // A manager channel counts as one only while its zone has members; with lower at 0, channel 1
    // falls through and may be ordinary.
    if (channel == lowerManager && lower.members > 0)
        return Role::Manager;
    if (channel == upperManager && upper.members > 0)
        return Role::Manager;
    // Lower members are channels 2 .. 1 + members, e.g. 2..9 for 8 members. With 15 members this
    // reaches 16, and with 0 members the range is empty.
    if (channel >= 2 && channel <= 1 + lower.members)
        return Role::Member;
    // Upper members are channels 16 - members .. 15, e.g. 11..15 for 5 members.
    if (channel <= 15 && channel >= 16 - upper.members)
        return Role::Member;
    return Role::Ordinary;
}

int MpeZones::managerOf(int channel) const
{
    if (roleOf(channel) == Role::Ordinary)
        return 0;
    // The lower range is tested first, so with a 15-member lower zone, channel 16 resolves to the
    // lower manager.
    if (channel == lowerManager || (channel >= 2 && channel <= 1 + lower.members))
        return lowerManager;
    return upperManager;
}

void MpeZones::setBendRange(int channel, double semitones)
{
    // An ordinary channel has manager 0, which zoneOf maps to null, so bend ranges sent outside a
    // zone are dropped.
    Zone* zone = zoneOf(managerOf(channel));
    if (zone == nullptr)
        return;
    const double range = std::clamp(semitones, 0.0, 96.0);
    if (roleOf(channel) == Role::Manager)
        zone->managerBendRange = range;
    else
        zone->memberBendRange = range;
}

double MpeZones::memberBendRange(int managerChannel) const
{
    const Zone* zone = zoneOf(managerChannel);
    // A channel that manages no zone gets the defaults a fresh zone starts with.
    return zone != nullptr ? zone->memberBendRange : defaultMemberBendRange;
}

double MpeZones::managerBendRange(int managerChannel) const
{
    const Zone* zone = zoneOf(managerChannel);
    return zone != nullptr ? zone->managerBendRange : patchBendRange;
}

RegisteredParameters::Change RegisteredParameters::controller(int channel, int number, int value)
{
    // A channel outside 1..16 reports no change (parameter -1).
    if (channel < 1 || channel > 16)
        return {};
    Selection& selection = channels[static_cast<size_t>(channel - 1)];
    switch (number)
    {
        case 101: selection.msb = value; return {};
        case 100: selection.lsb = value; return {};
        case 99:
        // An NRPN selection sets both halves to 127, the null selection, so later data entry is
        // ignored until a registered parameter is selected again.
        case 98: selection.msb = selection.lsb = 127; return {};
        case 6:
            selection.coarse = value;
            // A new coarse value clears fine, so a sender that only uses controller 6 gets an
            // exact whole value.
            selection.fine = 0;
            break;
        case 38: selection.fine = value; break;
        default: return {};
    }
    // 127/127 is the "null" selection a sender ends with, so stray data changes nothing.
    if (selection.msb != 0 || selection.lsb == 127)
        return {};
    // Only MSB 0 selects here, with the LSB naming the parameter (0 bend sensitivity, 6 MPE
    // configuration). Each data controller reports again, so 6 followed by 38 reports twice.
    return { selection.lsb, selection.coarse, selection.fine };
}
