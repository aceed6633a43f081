/*
 * Builds wavetable test inputs in memory: a sample table whose frames blend a sine into a saw, WAV
 * bytes assembled field by field with an optional marker chunk, and AIFF, FLAC and Ogg Vorbis
 * bytes made by JUCE's writers. TemporaryFolder makes a fresh directory under the system temp
 * folder, writes byte blocks to paths inside it and deletes the directory on destruction.
 * constantTableFiles combines both, writing float WAV files of constant value into such a folder.
 */
#include "WaveTableFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace fixtures
{
namespace
{
// Every frame is this many samples; morphingTable and constantTableFiles size their tables as
// frames × frameLength.
constexpr int frameLength = 2048;
constexpr double sampleRate = 44100.0;

void put32(juce::MemoryOutputStream& out, const char* id) { out.write(id, 4); }

// The writer lives only in the inner block, so it is destroyed and the file finished before bytes
// is returned.
juce::MemoryBlock throughWriter(juce::AudioFormat& format, const std::vector<float>& samples, int bits, int quality)
{
    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream(bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(stream, sampleRate, 1, bits, {}, quality));
        jassert(writer != nullptr);
        const float* channels[] = { samples.data() };
        writer->writeFromFloatArrays(channels, 1, static_cast<int>(samples.size()));
    }
    return bytes;
}
} // namespace

std::vector<float> morphingTable(int frames)
{
    std::vector<float> samples(static_cast<size_t>(frames) * frameLength);
    for (int f = 0; f < frames; ++f)
    {
        // With 2 frames, frame 0 has mix 0 (pure sine) and frame 1 has mix 1 (pure saw); a single
        // frame gets 0 rather than dividing by zero.
        const double mix = frames > 1 ? double(f) / (frames - 1) : 0.0;
        for (int n = 0; n < frameLength; ++n)
        {
            const double phase = double(n) / frameLength;
            const double value = (1.0 - mix) * std::sin(2.0 * M_PI * phase) + mix * (2.0 * phase - 1.0);
            // Scaled by 0.8, so the saw's -1 start stores -0.8 and no sample reaches full scale.
            samples[static_cast<size_t>(f) * frameLength + static_cast<size_t>(n)] = static_cast<float>(0.8 * value);
        }
    }
    return samples;
}

juce::MemoryBlock wavFile(const std::vector<float>& samples, const std::string& marker, int bits)
{
    // Any bits other than 16 gives format code 3 with 4-byte float samples; 16 gives integer PCM,
    // code 1.
    const bool isFloat = bits != 16;
    const int bytesPerSample = isFloat ? 4 : 2;
    juce::MemoryOutputStream body;
    put32(body, "WAVE");

    put32(body, "fmt ");
    body.writeInt(16);
    body.writeShort(isFloat ? 3 : 1);
    body.writeShort(1);
    body.writeInt(static_cast<int>(sampleRate));
    // Byte rate is rate × bytes per sample because there is one channel: 44100 × 4 = 176400 for
    // float.
    body.writeInt(static_cast<int>(sampleRate) * bytesPerSample);
    body.writeShort(static_cast<short>(bytesPerSample));
    body.writeShort(static_cast<short>(bits == 16 ? 16 : 32));

    if (! marker.empty())
    {
        // The marker's chunk: a fixed header word, then the text, padded with zeros.
        std::string text = "<!>" + marker;
        text.push_back('\0');
        // The text gets a zero byte and is padded to a multiple of four: marker "abc" gives
        // "<!>abc" plus one zero, 7 bytes, padded to 8, and 8 is written as the chunk size.
        while (text.size() % 4 != 0)
            text.push_back('\0');
        put32(body, "clm ");
        body.writeInt(static_cast<int>(text.size()));
        body.write(text.data(), text.size());
    }

    put32(body, "data");
    // Two frames of float samples give 2 × 2048 × 4 = 16384 bytes.
    body.writeInt(static_cast<int>(samples.size()) * bytesPerSample);
    for (const float x : samples)
    {
        // 16-bit samples are clamped to ±1, scaled by 32767 and rounded: 0.8 becomes 26214.
        if (isFloat)
            body.writeFloat(x);
        else
            body.writeShort(static_cast<short>(juce::roundToInt(juce::jlimit(-1.0f, 1.0f, x) * 32767.0f)));
    }

    juce::MemoryOutputStream file;
    put32(file, "RIFF");
    // The RIFF size counts "WAVE" and every chunk after it, but not the 8-byte RIFF header itself.
    file.writeInt(static_cast<int>(body.getDataSize()));
    file.write(body.getData(), body.getDataSize());
    return file.getMemoryBlock();
}

juce::MemoryBlock aiffFile(const std::vector<float>& samples)
{
    juce::AiffAudioFormat format;
    return throughWriter(format, samples, 24, 0);
}

juce::MemoryBlock flacFile(const std::vector<float>& samples)
{
    juce::FlacAudioFormat format;
    return throughWriter(format, samples, 24, 5);
}

juce::MemoryBlock oggFile(const std::vector<float>& samples)
{
    juce::OggVorbisAudioFormat format;
    // Ogg takes 16 bits and the last entry of the format's quality options.
    return throughWriter(format, samples, 16, format.getQualityOptions().size() - 1);
}

// getNonexistentChildFile picks a name not already present, so an existing folder is never reused
// or removed.
TemporaryFolder::TemporaryFolder()
    : folder(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("ondrel-wavetables", ""))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder() { folder.deleteRecursively(); }

juce::File TemporaryFolder::write(const juce::String& relativePath, const juce::MemoryBlock& bytes) const
{
    const auto file = folder.getChildFile(relativePath);
    // Creates any missing parent folders, so relativePath may name subfolders.
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}

std::vector<juce::String> constantTableFiles(const TemporaryFolder& temp, int count, int frames, float step)
{
    std::vector<juce::String> paths;
    for (int i = 0; i < count; ++i)
    {
        // With step 0.1, file 2 holds 0.3 in every sample.
        const std::vector<float> samples(static_cast<size_t>(frames) * frameLength, float(i + 1) * step);
        // Written with wavFile's defaults: 32-bit float and no marker chunk.
        paths.push_back(temp.write("t" + juce::String(i) + ".wav", wavFile(samples)).getFullPathName());
    }
    return paths;
}
} // namespace fixtures
