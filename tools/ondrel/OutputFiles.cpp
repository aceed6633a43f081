/*
 * Checks output paths and writes result files so that the target is only ever replaced by a
 * complete file. checkedOutputFile vets a path before any work starts. audioFileTypeFor maps the
 * path's extension to a format and rejects combinations that format cannot write. writeAtomically
 * and writeAudioFile write to a juce::TemporaryFile beside the target and move it over the target
 * only after every write has succeeded. countClippedSamples counts the samples an integer format
 * would cut.
 */
#include "OutputFiles.h"

#include "CommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <filesystem>
#include <memory>

namespace
{
// Equal paths match at once. Otherwise the filesystem is asked whether both names lead to the same
// file, for example through a link or a different spelling of the path. Any error, such as a
// missing file, counts as different.
bool sameFile(const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    std::error_code error;
    return std::filesystem::equivalent(a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error) && !error;
}

std::unique_ptr<juce::AudioFormat> formatForExtension(const juce::String& extension)
{
    // Case is ignored, so ".WAV" picks WAV.
    const auto ext = extension.toLowerCase();
    if (ext == ".wav")
        return std::make_unique<juce::WavAudioFormat>();
    if (ext == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (ext == ".ogg")
        return std::make_unique<juce::OggVorbisAudioFormat>();
    if (ext == ".aiff" || ext == ".aif")
        return std::make_unique<juce::AiffAudioFormat>();
    return nullptr;
}

int bitsFor(const juce::AudioFormat& format, SampleFormat sampleFormat)
{
    // Vorbis always gets 32 bits, whatever sample format was asked for.
    if (dynamic_cast<const juce::OggVorbisAudioFormat*>(&format) != nullptr)
        return 32; // Vorbis takes floats and encodes them its own way
    return sampleFormat == SampleFormat::Float32 ? 32 : 24;
}

// The best the format offers: Vorbis at its highest bit rate, FLAC at its usual compression.
int qualityFor(juce::AudioFormat& format)
{
    // Vorbis takes the last quality option. FLAC takes index 5, or the last option if there are
    // fewer than six. Every other format takes index 0.
    const auto options = format.getQualityOptions();
    if (dynamic_cast<juce::OggVorbisAudioFormat*>(&format) != nullptr)
        return options.size() - 1;
    if (dynamic_cast<juce::FlacAudioFormat*>(&format) != nullptr)
        return juce::jmin(5, options.size() - 1);
    return 0;
}
} // namespace

juce::File checkedOutputFile(const std::string& path, const std::vector<juce::File>& inputs)
{
    // A relative path is taken from the working folder.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (file.isDirectory())
        throw CommandFailure("cannot write '" + path + "': it is a directory");
    // Checked before anything is written, so a command never overwrites a file it reads.
    for (const auto& input : inputs)
        if (sameFile(file, input))
            throw CommandFailure("cannot write '" + path + "': it is an input of this command; choose another output file");
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory())
        throw CommandFailure("cannot write '" + path + "': folder '" + folder.getFullPathName().toStdString() + "' does not exist");
    // Both the folder and an existing target must be writable, since the temporary file is created
    // in the folder and then replaces the target.
    if (!folder.hasWriteAccess() || (file.existsAsFile() && !file.hasWriteAccess()))
        throw CommandFailure("cannot write '" + path + "': permission denied");
    return file;
}

void writeAtomically(const juce::File& file, const void* data, size_t size)
{
    // The temporary file sits beside the target. If either step fails the exception leaves the
    // target as it was.
    juce::TemporaryFile temporary(file);
    if (!temporary.getFile().replaceWithData(data, size) || !temporary.overwriteTargetFileWithTemporary())
        throw CommandFailure("cannot write '" + file.getFullPathName().toStdString() + "'");
}

AudioFileType audioFileTypeFor(const std::string& path, SampleFormat sampleFormat, double sampleRate)
{
    // Only the path's extension is used here; no file is opened.
    const auto extension = juce::File::getCurrentWorkingDirectory().getChildFile(path).getFileExtension();
    auto format = formatForExtension(extension);
    if (format == nullptr)
        throw UsageError("cannot write '" + path + "': "
                         + (extension.isEmpty() ? std::string("it has no extension") : "unknown extension '" + extension.toStdString() + "'")
                         + "; the output's extension picks its format: .wav, .flac, .ogg or .aiff");
    const bool isWav = dynamic_cast<juce::WavAudioFormat*>(format.get()) != nullptr;
    if (sampleFormat == SampleFormat::Float32 && !isWav)
        throw UsageError("--format float writes WAV files only; name the output .wav, or leave --format out for "
                         + extension.toStdString());
    const auto rates = format->getPossibleSampleRates();
    // WAV accepts any rate. For the other formats the rate is truncated to an int and looked up in
    // the format's list, and the error message offers only rates of 40000 and above.
    if (!isWav && !rates.contains(static_cast<int>(sampleRate)))
    {
        juce::StringArray list;
        for (int rate : rates)
            if (rate >= 40000)
                list.add(juce::String(rate));
        throw UsageError(format->getFormatName().toStdString() + " cannot hold " + juce::String(sampleRate).toStdString()
                         + " Hz; use --rate " + list.joinIntoString(", ").toStdString() + ", or a .wav file");
    }
    const auto ext = extension.toLowerCase();
    const std::string name = isWav ? "WAV" : ext == ".flac" ? "FLAC" : ext == ".ogg" ? "Ogg Vorbis" : "AIFF";
    // clips is false only for a float WAV.
    return { name, !(isWav && sampleFormat == SampleFormat::Float32) };
}

void writeAudioFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, SampleFormat sampleFormat)
{
    // The format is picked from the extension in the same way as in audioFileTypeFor, so it
    // matches what that function checked for the same path.
    auto format = formatForExtension(file.getFileExtension());
    if (format == nullptr)
        throw CommandFailure("cannot write '" + file.getFullPathName().toStdString() + "': unknown format");
    juce::TemporaryFile temporary(file);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            throw CommandFailure("cannot write '" + file.getFullPathName().toStdString() + "'");
        std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(audio.getNumChannels()),
                                                                                bitsFor(*format, sampleFormat), {}, qualityFor(*format)));
        if (writer == nullptr)
            throw CommandFailure("cannot write a " + format->getFormatName().toStdString() + " file at " + juce::String(sampleRate).toStdString() + " Hz");
        // Ownership passes only once a writer exists. If createWriterFor fails, the stream is
        // still owned here and closed when it goes out of scope.
        stream.release(); // the writer owns it now
        if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
            throw CommandFailure("cannot write '" + file.getFullPathName().toStdString() + "': disk full?");
    }
    if (!temporary.overwriteTargetFileWithTemporary())
        throw CommandFailure("cannot write '" + file.getFullPathName().toStdString() + "'");
}

juce::int64 countClippedSamples(const juce::AudioBuffer<float>& audio)
{
    juce::int64 count = 0;
    // Counts each channel separately, so a frame that clips on both sides counts twice. A sample
    // of exactly ±1.0 does not count.
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const float* samples = audio.getReadPointer(channel);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (std::abs(samples[i]) > 1.0f)
                ++count;
    }
    return count;
}
