#include "engine/MidiCarryOver.h"

namespace
{
// What MidiBuffer stores per event beside its bytes: the position and the size.
constexpr int eventHeaderBytes = static_cast<int>(sizeof(juce::int32) + sizeof(juce::uint16));

bool isNoteOff(const juce::uint8* data, int numBytes)
{
    const int status = data[0] & 0xf0;
    return numBytes == 3 && (status == 0x80 || (status == 0x90 && data[2] == 0));
}
} // namespace

MidiCarryOver::MidiCarryOver()
{
    kept.ensureSize(capacityBytes);
}

void MidiCarryOver::keep(const juce::MidiBuffer& skipped)
{
    for (const auto event : skipped)
    {
        if (event.numBytes < 1 || event.numBytes > 3)
            continue;
        const int limit = isNoteOff(event.data, event.numBytes) ? capacityBytes : capacityBytes - noteOffReserveBytes;
        if (kept.data.size() + eventHeaderBytes + event.numBytes > limit)
            continue;
        // Events at one position stay in the order they were added.
        kept.addEvent(event.data, event.numBytes, 0);
    }
}
