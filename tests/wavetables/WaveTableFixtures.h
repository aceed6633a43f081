#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Wavetable files made here, from tables computed here: no third-party files.
namespace fixtures
{
// frames × 2048 samples: frame f blends a sine into a saw as f goes from 0 to frames - 1.
std::vector<float> morphingTable(int frames);

// A mono WAV file. With a marker, a "clm " chunk before the sound data holds "<!>" + marker
// and a zero byte. Samples as 32-bit float, or 16-bit integers when bits is 16.
juce::MemoryBlock wavFile(const std::vector<float>& samples, const std::string& marker = {}, int bits = 32);

// The same samples through JUCE's writers: AIFF (24-bit), FLAC (24-bit) and Ogg Vorbis.
juce::MemoryBlock aiffFile(const std::vector<float>& samples);
juce::MemoryBlock flacFile(const std::vector<float>& samples);
juce::MemoryBlock oggFile(const std::vector<float>& samples);

// A temporary folder removed with the object.
struct TemporaryFolder
{
    juce::File folder;
    TemporaryFolder();
    ~TemporaryFolder();
    juce::File write(const juce::String& relativePath, const juce::MemoryBlock& bytes) const;
};

// count WAV files "t0.wav".."t{count-1}.wav" of the given number of frames in the folder; every
// sample of file i is (i + 1) * step, so a table read anywhere, at any level, tells its file.
// Returns their full paths.
std::vector<juce::String> constantTableFiles(const TemporaryFolder& temp, int count, int frames, float step);
} // namespace fixtures
