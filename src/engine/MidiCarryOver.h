#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The MIDI of blocks the render had to skip (a patch load held the engine), kept in order to
// be played at the start of the next block it renders, so that no note-on or note-off is lost.
// Render thread only. The storage is taken once: keeping never allocates. Only messages of one
// to three bytes are kept, the only ones the synthesiser plays. When the store fills up (only
// a flood of MIDI does that) later messages are dropped, but for note-offs, which have a
// share of the store to themselves so that every kept note can still end.
class MidiCarryOver
{
public:
    static constexpr int capacityBytes = 32768;
    // Room only note-offs may use.
    static constexpr int noteOffReserveBytes = capacityBytes / 4;

    MidiCarryOver();

    void keep(const juce::MidiBuffer& skipped);
    bool isEmpty() const { return kept.isEmpty(); }
    // Every kept message, all at position 0, in the order they arrived.
    const juce::MidiBuffer& events() const { return kept; }
    void clear() { kept.clear(); }

private:
    juce::MidiBuffer kept;
};
