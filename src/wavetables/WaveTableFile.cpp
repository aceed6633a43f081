/*
 * Decodes a wavetable from audio bytes. A size check and a chunk-structure check come first. Then
 * the first reader among WAV, AIFF, FLAC and Ogg Vorbis that matches the extension and opens the
 * bytes is used, and the channel count and length are checked before the first channel is read and
 * non-finite samples are set to zero. readWaveTableFile loads a regular file, capped at
 * maxWaveTableFileBytes, and hands its bytes and extension to the decoder.
 */
#include "wavetables/WaveTableFile.h"

#include "persistence/RegularFile.h"
#include "wavetables/FrameMarker.h"
#include "wavetables/SoundFileStructure.h"
#include "wavetables/WaveTable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
// The readers in the order they are asked. The system's own audio-file service would follow
// on platforms that have one; Linux has none.
std::vector<std::unique_ptr<juce::AudioFormat>> makeFormats()
{
    std::vector<std::unique_ptr<juce::AudioFormat>> formats;
    formats.push_back(std::make_unique<juce::WavAudioFormat>());
    formats.push_back(std::make_unique<juce::AiffAudioFormat>());
    formats.push_back(std::make_unique<juce::FlacAudioFormat>());
    formats.push_back(std::make_unique<juce::OggVorbisAudioFormat>());
    return formats;
}

bool handlesExtension(const juce::AudioFormat& format, const juce::String& extension)
{
    for (const auto& known : format.getFileExtensions())
        if (known.equalsIgnoreCase(extension))
            return true;
    return false;
}

std::unique_ptr<juce::AudioFormatReader> openReader(const void* bytes, size_t size, const juce::String& extension)
{
    // A format that claims the extension but cannot open the bytes lets the next matching format
    // try.
    for (auto& format : makeFormats())
    {
        if (! handlesExtension(*format, extension))
            continue;
        // The stream keeps no copy of the bytes, so they must outlive the reader, which owns the
        // stream once created.
        auto stream = std::make_unique<juce::MemoryInputStream>(bytes, size, false);
        if (auto* reader = format->createReaderFor(stream.get(), false))
        {
            stream.release(); // the reader owns it now
            return std::unique_ptr<juce::AudioFormatReader>(reader);
        }
    }
    return nullptr;
}
} // namespace

std::optional<WaveTableFileContents> decodeWaveTableFile(const void* bytes, size_t size, const juce::String& extension)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    // The structure check runs before any reader sees the data.
    if (size == 0 || juce::int64(size) > maxWaveTableFileBytes || ! hasSoundChunkStructure(data, size))
        return std::nullopt;

    // A bare "wav" gets its dot added so handlesExtension can match ".wav".
    auto reader = openReader(bytes, size, extension.startsWithChar('.') ? extension : "." + extension);
    if (reader == nullptr || reader->numChannels < 1 || juce::int64(reader->numChannels) > maxWaveTableFileChannels)
        return std::nullopt;

    const juce::int64 length = reader->lengthInSamples;
    constexpr juce::int64 frameLength = WaveTable::frameLength;
    // 6144 samples give 3 frames; 3000 samples are refused as not a whole frame, and 257 × 2048 as
    // too many.
    if (length <= 0 || length % frameLength != 0 || length / frameLength > maxWaveTableFileFrames)
        return std::nullopt;

    WaveTableFileContents contents;
    contents.frames = static_cast<int>(length / frameLength);
    contents.frameInterpolation = frameInterpolationFromMarker(data, size);

    juce::AudioBuffer<float> firstChannel(1, static_cast<int>(length));
    // Reads only the reader's first channel into the one-channel buffer.
    if (! reader->read(&firstChannel, 0, static_cast<int>(length), 0, true, false))
        return std::nullopt;

    const float* samples = firstChannel.getReadPointer(0);
    contents.samples.assign(samples, samples + length);
    for (auto& sample : contents.samples)
        if (! std::isfinite(sample))
            sample = 0.0f;
    return contents;
}

std::optional<WaveTableFileContents> readWaveTableFile(const juce::File& file)
{
    // A name in a patch may point at a device or a FIFO: only regular files are read, and no
    // more of them than a table can take.
    const auto bytes = files::readRegularFile(file, maxWaveTableFileBytes);
    if (! bytes)
        return std::nullopt;
    return decodeWaveTableFile(bytes->getData(), bytes->getSize(), file.getFileExtension());
}
