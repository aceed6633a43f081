#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// A performance played through a whole processor, the way a host would: MIDI at given times,
// rendered block by block, each event at its own sample within its block.
namespace testsupport
{
struct TimedMidi
{
    double seconds;
    juce::MidiMessage message;
};

struct StereoTake
{
    std::vector<float> left, right;
};

// Renders `seconds` of audio; events are in time order.
inline StereoTake perform(juce::AudioProcessor& processor, const std::vector<TimedMidi>& events, double seconds, double rate, int block)
{
    StereoTake take;
    juce::AudioBuffer<float> buffer(2, block);
    size_t next = 0;
    for (int start = 0; start < static_cast<int>(seconds * rate); start += block)
    {
        juce::MidiBuffer midi;
        for (; next < events.size() && events[next].seconds * rate < start + block; ++next)
            midi.addEvent(events[next].message, juce::jmax(0, static_cast<int>(events[next].seconds * rate) - start));
        processor.processBlock(buffer, midi);
        take.left.insert(take.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        take.right.insert(take.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
    }
    return take;
}

// The samples from one time to another.
inline std::vector<float> slice(const std::vector<float>& x, double fromSeconds, double toSeconds, double rate)
{
    return { x.begin() + static_cast<long>(fromSeconds * rate), x.begin() + static_cast<long>(toSeconds * rate) };
}
} // namespace testsupport
