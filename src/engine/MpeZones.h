#pragma once

#include <array>

// The zones of MIDI Polyphonic Expression and what each MIDI channel (1..16) is in them.
//
// A lower zone is managed from channel 1 and plays its notes on channels 2, 3 ... upwards; an
// upper zone is managed from channel 16 and plays on 15, 14 ... downwards. Each note gets a
// member channel of its own, so the bend, pressure and timbre sent on that channel belong to
// that note alone; what the manager channel sends applies to every note of its zone. Channels
// outside every zone play as ordinary MIDI. Plain data: the synthesiser owns it on the render
// thread.
class MpeZones
{
public:
    enum class Role
    {
        Ordinary,
        Manager,
        Member,
    };

    static constexpr int lowerManager = 1;
    static constexpr int upperManager = 16;
    static constexpr int maxMembers = 15;
    // Bend ranges a zone starts with, in semitones: its notes' own, and its manager's
    // (negative: the patch's pitch bend range).
    static constexpr double defaultMemberBendRange = 48.0;
    static constexpr double patchBendRange = -1.0;

    // The configuration message for the zone managed from managerChannel (1 or 16; any other
    // is ignored): it takes `members` channels (0 switches it off, more than 15 read as 15).
    // The other zone gives way where the two would overlap. The zone's bend ranges return to
    // their defaults.
    void configure(int managerChannel, int members);
    // Both zones at once: what the MPE setting asks for (lower 15, upper 0), or (0, 0) for none.
    void setLayout(int lowerMembers, int upperMembers);

    bool isActive() const { return lower.members > 0 || upper.members > 0; }
    int memberCount(int managerChannel) const { return zoneOf(managerChannel) != nullptr ? zoneOf(managerChannel)->members : 0; }
    Role roleOf(int channel) const;
    // The manager channel of the zone a channel belongs to (as manager or member), or 0.
    int managerOf(int channel) const;
    // Channel k (0-based) of the zone's members: 2, 3 ... for the lower zone, 15, 14 ... for the upper.
    int memberChannel(int managerChannel, int k) const { return managerChannel == lowerManager ? 2 + k : 15 - k; }

    // Bend sensitivity sent to a zone (registered parameter 0): on a member channel it sets the
    // range of every member, on the manager channel the manager's own.
    void setBendRange(int channel, double semitones);
    double memberBendRange(int managerChannel) const;
    // Negative: the zone's manager follows the patch's pitch bend range.
    double managerBendRange(int managerChannel) const;

private:
    struct Zone
    {
        int members = 0;
        double memberBendRange = defaultMemberBendRange;
        double managerBendRange = patchBendRange;
    };
    const Zone* zoneOf(int managerChannel) const;
    Zone* zoneOf(int managerChannel);

    Zone lower, upper;
};

// Registered parameter numbers as controllers 101, 100, 6 and 38 spell them, per channel:
// which parameter is selected and the data sent for it. Non-registered selections (99, 98)
// deselect, so their data never reaches a registered parameter.
class RegisteredParameters
{
public:
    static constexpr int pitchBendSensitivity = 0;
    static constexpr int mpeConfiguration = 6;

    struct Change
    {
        int parameter = -1; // -1: the controller was not data for a registered parameter
        int coarse = 0;     // controller 6
        int fine = 0;       // controller 38, 0 until sent
    };

    // The registered parameter a controller completed on its channel (1..16), if any.
    Change controller(int channel, int number, int value);

private:
    struct Selection
    {
        int msb = 127, lsb = 127;
        int coarse = 0, fine = 0;
    };
    std::array<Selection, 16> channels {};
};
