#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

// A whole processor played the way a host plays it: prepared for a rate and a block size, MIDI
// at given times (each event at its own sample within its block), the stereo output captured,
// and every voice let ring out afterwards so that the next take starts from silence.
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

struct Rendering
{
    double rate = 48000.0;
    int block = 256;
    // After a take: every note of every channel is let go and this many silent blocks follow.
    int ringOutBlocks = 0;
    // Before each block, with the block's first sample (a host's transport follows it).
    std::function<void(int)> beforeBlock = {};
};

// What a host does before it plays.
inline void prepare(juce::AudioProcessor& processor, const Rendering& how)
{
    processor.setRateAndBufferSizeDetails(how.rate, how.block);
    processor.prepareToPlay(how.rate, how.block);
}

// Lets every voice end: all notes of every channel off, then `how.ringOutBlocks` silent blocks.
inline void ringOut(juce::AudioProcessor& processor, const Rendering& how)
{
    juce::AudioBuffer<float> buffer(2, how.block);
    juce::MidiBuffer allOff;
    for (int channel = 1; channel <= 16; ++channel)
        allOff.addEvent(juce::MidiMessage::allNotesOff(channel), 0);
    processor.processBlock(buffer, allOff);
    juce::MidiBuffer none;
    for (int i = 0; i < how.ringOutBlocks; ++i)
        processor.processBlock(buffer, none);
}

// Renders `seconds` of audio (whole blocks: the last may reach beyond); events are in time
// order. Rings out afterwards when `how` asks for it.
inline StereoTake render(juce::AudioProcessor& processor, const Rendering& how, const std::vector<TimedMidi>& events, double seconds)
{
    StereoTake take;
    const int block = how.block;
    juce::AudioBuffer<float> buffer(2, block);
    size_t next = 0;
    for (int start = 0; start < static_cast<int>(seconds * how.rate); start += block)
    {
        juce::MidiBuffer midi;
        for (; next < events.size() && events[next].seconds * how.rate < start + block; ++next)
            midi.addEvent(events[next].message, juce::jmax(0, static_cast<int>(events[next].seconds * how.rate) - start));
        if (how.beforeBlock)
            how.beforeBlock(start);
        processor.processBlock(buffer, midi);
        take.left.insert(take.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        take.right.insert(take.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
    }
    if (how.ringOutBlocks > 0)
        ringOut(processor, how);
    return take;
}

// Notes struck together on one channel; the velocity as JUCE's noteOn takes it (0..127 or 0..1).
template <typename Velocity>
std::vector<TimedMidi> struck(double seconds, std::initializer_list<int> notes, Velocity velocity, int channel = 1)
{
    std::vector<TimedMidi> events;
    for (int note : notes)
        events.push_back({ seconds, juce::MidiMessage::noteOn(channel, note, velocity) });
    return events;
}

// The largest magnitude in either channel; infinity when a sample is no finite number.
inline float peak(const StereoTake& take)
{
    float largest = 0.0f;
    for (const auto* channel : { &take.left, &take.right })
        for (const float v : *channel)
            largest = std::isfinite(v) ? std::max(largest, std::abs(v)) : std::numeric_limits<float>::infinity();
    return largest;
}

// The samples from one time to another.
inline std::vector<float> slice(const std::vector<float>& x, double fromSeconds, double toSeconds, double rate)
{
    return { x.begin() + static_cast<long>(fromSeconds * rate), x.begin() + static_cast<long>(toSeconds * rate) };
}
} // namespace testsupport
