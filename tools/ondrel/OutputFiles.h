#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Where the commands write: checked before any work starts, written next to the target and
// moved over it only when complete, so a failed command leaves no partial file.

// The file at path from the working folder, checked for writing: not a folder, in a folder
// that exists and may be written, and none of the inputs (a command never overwrites what it
// reads). Throws CommandFailure naming the problem.
juce::File checkedOutputFile(const std::string& path, const std::vector<juce::File>& inputs = {});

void writeAtomically(const juce::File& file, const void* data, size_t size);

// Sound files by extension: .wav, .flac, .ogg and .aiff (.aif), through JUCE's writers.
enum class SampleFormat
{
    Int24,   // the default: 24-bit integer (Ogg Vorbis: its own encoding)
    Float32, // 32-bit float WAV, which holds any level without clipping
};

struct AudioFileType
{
    std::string name;        // "WAV", "FLAC", "Ogg Vorbis", "AIFF"
    bool clips = true;       // whether samples beyond full scale are cut
};

// The type an output path asks for by its extension; UsageError for any other extension, or
// for a combination the type cannot write (a float FLAC, a rate Ogg does not take).
AudioFileType audioFileTypeFor(const std::string& path, SampleFormat format, double sampleRate);

// Writes stereo audio. Throws CommandFailure when the file cannot be written.
void writeAudioFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, SampleFormat format);

// Samples (of every channel) beyond full scale, which an integer file cuts.
juce::int64 countClippedSamples(const juce::AudioBuffer<float>& audio);
