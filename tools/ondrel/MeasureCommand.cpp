/*
 * Reads one audio file named on the command line and prints its peak, loudness, brightness and DC
 * offset, as one line of text or, with --json, as one JSON object. Bad arguments throw UsageError,
 * while a missing, unreadable or oversized file throws CommandFailure.
 */
#include "MeasureCommand.h"

#include "AudioMeasures.h"
#include "CommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

namespace
{
// "-inf" rather than a number no JSON reader takes.
std::string decibels(double value)
{
    // One decimal place, e.g. -3.0103 prints as -3.0; minus infinity from silence prints as the
    // string -inf.
    return std::isfinite(value) ? juce::String(value, 1).toStdString() : std::string("-inf");
}
} // namespace

int runMeasure(const std::vector<std::string>& args)
{
    std::string path;
    bool json = false;
    for (const auto& arg : args)
    {
        // --json may appear anywhere; any other argument starting with '-' is refused, so a path
        // cannot begin with '-'.
        if (arg == "--json")
            json = true;
        else if (!arg.empty() && arg[0] == '-')
            throw UsageError("unknown option '" + arg + "' for measure");
        else if (path.empty())
            path = arg;
        else
            throw UsageError("measure takes one file");
    }
    if (path.empty())
        throw UsageError("measure needs a file: ondrel measure FILE.wav");

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
    if (!file.existsAsFile())
        throw CommandFailure("cannot read '" + path + "': no such file");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        throw CommandFailure("'" + path + "' is not an audio file");
    // A render of a few minutes at most; refuse what would not fit in memory comfortably.
    if (reader->lengthInSamples > static_cast<juce::int64>(reader->sampleRate * 3600.0) || reader->numChannels < 1 || reader->numChannels > 2)
        throw CommandFailure("'" + path + "' is longer than an hour or has more than two channels");
    juce::AudioBuffer<float> audio(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);

    const double rate = reader->sampleRate;
    const auto peak = decibels(measures::peakDb(audio));
    const auto loudness = decibels(measures::loudness(audio, rate));
    const auto brightness = static_cast<int>(std::lround(measures::brightness(audio, rate)));
    const auto dc = decibels(measures::dcDb(audio));
    if (json)
        std::printf("{\"peak\": \"%s\", \"loudness\": \"%s\", \"brightness\": %d, \"dc\": \"%s\"}\n", peak.c_str(), loudness.c_str(),
                    brightness, dc.c_str());
    else
        std::printf("peak %s dBFS, loudness %s LUFS, brightness %d Hz, dc %s dBFS\n", peak.c_str(), loudness.c_str(), brightness, dc.c_str());
    return 0;
}
