#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The frames of a wavetable file: the first channel, frames × 2048 samples.
struct WaveTableFileContents
{
    std::vector<float> samples;
    int frames = 0;
    // From the file's frame marker, when it has one (FrameMarker.h).
    std::optional<bool> frameInterpolation;
};

// The most frames a file may hold; longer files are refused, not cut.
constexpr int maxWaveTableFileFrames = 256;
// Files larger than 256 frames of 64 channels of 32-bit samples, with room for metadata, are
// refused before anything is read.
constexpr juce::int64 maxWaveTableFileBytes = juce::int64(256) * 2048 * 64 * 4 + (1 << 20);

// Reads a wavetable from an audio file: WAV (".wav", ".bwf"), AIFF (".aiff", ".aif"), FLAC
// (".flac") or Ogg Vorbis (".ogg"), the reader chosen by the extension. Refuses (returns
// nothing) a file that no reader opens, whose length is not a whole number of 1 to 256 frames
// of 2048 samples, whose chunk structure lies about its sizes (SoundFileStructure.h), that
// is larger than maxWaveTableFileBytes, or that is no regular file (a device, a FIFO: see
// files::readRegularFile). Samples that are not finite read as 0.
// Never call it from the audio thread.
std::optional<WaveTableFileContents> readWaveTableFile(const juce::File& file);

// The same from a file's bytes held in memory; extension (with its dot) chooses the reader.
std::optional<WaveTableFileContents> decodeWaveTableFile(const void* bytes, size_t size, const juce::String& extension);
