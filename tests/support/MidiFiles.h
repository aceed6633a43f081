#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>
#include <vector>

// Standard MIDI files for the command line's tests to render.
namespace testsupport
{
struct MidiNote
{
    int key;
    double startBeat;
    double lengthBeats;
};

// One channel's notes, timed in ticks of `ticksPerQuarter`; a tempo event first when
// `microsecondsPerQuarter` is above zero (without one a file plays at 120 bpm).
inline juce::MidiMessageSequence noteTrack(std::initializer_list<MidiNote> notes, int microsecondsPerQuarter = 0, int ticksPerQuarter = 960,
                                           int channel = 1, float velocity = 0.8f)
{
    juce::MidiMessageSequence track;
    if (microsecondsPerQuarter > 0)
        track.addEvent(juce::MidiMessage::tempoMetaEvent(microsecondsPerQuarter).withTimeStamp(0));
    for (const auto& note : notes)
    {
        track.addEvent(juce::MidiMessage::noteOn(channel, note.key, velocity).withTimeStamp(note.startBeat * ticksPerQuarter));
        track.addEvent(juce::MidiMessage::noteOff(channel, note.key).withTimeStamp((note.startBeat + note.lengthBeats) * ticksPerQuarter));
    }
    return track;
}

// Writes the tracks as one file (replacing what was there), timestamps in ticks of
// `ticksPerQuarter`.
inline juce::File writeMidiFile(const juce::File& path, const std::vector<juce::MidiMessageSequence>& tracks, int ticksPerQuarter = 960)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarter);
    for (const auto& track : tracks)
        file.addTrack(track);
    path.deleteFile();
    juce::FileOutputStream stream(path);
    file.writeTo(stream);
    return path;
}
} // namespace testsupport
