#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <utility>
#include <vector>

class OndrelAudioProcessor;

// Drives the processor the way a host does: prepareToPlay, fixed-size blocks, MIDI at sample
// positions and a play head that reports tempo and position. The CLI and the render tests
// share it, so both exercise the same path.
struct RenderSettings
{
    // After the last event the render runs on until its output has stayed below this level
    // for this long, or for at most maxAutomaticTailSeconds.
    static constexpr double quietLevelDb = -90.0;
    static constexpr double quietSeconds = 0.1;
    static constexpr double maxAutomaticTailSeconds = 60.0;

    double sampleRate = 48000.0;
    int blockSize = 512;
    // The render's length after the last event, unless tailUntilQuiet asks for the automatic one.
    double tailSeconds = 2.0;
    bool tailUntilQuiet = false;
    double bpm = 120.0;

    // The tail's length, or the longest the automatic one can be.
    double longestTailSeconds() const { return tailUntilQuiet ? maxAutomaticTailSeconds : (tailSeconds > 0.0 ? tailSeconds : 0.0); }
    // Applied before prepareToPlay, as a host restoring a session would.
    std::vector<std::pair<int, float>> parameters;
};

struct RenderResult
{
    juce::AudioBuffer<float> audio;
    double renderCpuSeconds = 0.0;
    float peak = 0.0f;

    double lengthSeconds(double sampleRate) const { return audio.getNumSamples() / sampleRate; }
};

// events: MIDI messages with timestamps in seconds. A render lasts until the last event, then
// the tail: the longest it may last.
double renderLengthSeconds(const juce::MidiMessageSequence& events, const RenderSettings& settings);

using RenderProgress = std::function<void(double fractionDone)>;
RenderResult renderPerformance(OndrelAudioProcessor& processor, const juce::MidiMessageSequence& events,
                               const RenderSettings& settings, const RenderProgress& progress = {});

// A few bars of chords, bass and melody at the given tempo, timestamps in seconds.
juce::MidiMessageSequence demoPhrase(double bpm);

// The phrase presets are judged by: a chord and a melody around middle C at velocity 60, then
// the same at velocity 110; 16 beats, timestamps in seconds.
juce::MidiMessageSequence auditionPhrase(double bpm);
