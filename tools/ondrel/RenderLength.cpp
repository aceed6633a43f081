/*
 * Works out, before anything is rendered, whether a MIDI render would run longer than the user's
 * limit or need more samples than one int-sized buffer can hold, and turns durations into short
 * readable text for the messages. checkRenderLength gets the full length with the tail from
 * renderLengthSeconds, describes it with describeDuration, and throws CommandFailure with the
 * whole description when either limit is passed.
 */
#include "RenderLength.h"

#include "CommandLine.h"

#include <cmath>
#include <limits>

std::string describeDuration(double seconds)
{
    const auto whole = [](double value) { return juce::String(static_cast<juce::int64>(value)).toStdString(); };
    // Written as a negated comparison so that NaN also lands here.
    if (!(seconds < 1e15)) // beyond any clock, and not a number a cast can take
        return "forever";
    if (seconds < 10.0)
        return juce::String(seconds, 1).trimCharactersAtEnd("0").trimCharactersAtEnd(".").toStdString() + " s";
    const double rounded = std::round(seconds);
    // Rounding comes first, so 59.6 s becomes 60 and is shown as "1 min", not "60 s".
    if (rounded < 60.0)
        return whole(rounded) + " s";
    const auto withPart = [&](double big, const char* bigUnit, double small, const char* smallUnit)
    { return whole(big) + bigUnit + (small >= 1.0 ? " " + whole(small) + smallUnit : std::string()); };
    if (rounded < 3600.0)
        return withPart(std::floor(rounded / 60.0), " min", std::fmod(rounded, 60.0), " s");
    const double minutes = std::round(seconds / 60.0);
    // Below 48 hours the display is hours and minutes, e.g. 20000 s is 333 minutes, "5 h 33 min";
    // from there on it is days and hours.
    if (minutes < 48.0 * 60.0)
        return withPart(std::floor(minutes / 60.0), " h", std::fmod(minutes, 60.0), " min");
    const double hours = std::round(seconds / 3600.0);
    const double days = std::floor(hours / 24.0);
    return withPart(days, days == 1.0 ? " day" : " days", std::fmod(hours, 24.0), " h");
}

void checkRenderLength(const std::string& what, const juce::MidiMessageSequence& events, const RenderSettings& settings,
                       double maxSeconds)
{
    const double seconds = renderLengthSeconds(events, settings);
    const double tail = settings.longestTailSeconds();
    std::string length = what + " lasts " + describeDuration(seconds - tail);
    // The total with its tail is added only when it reads differently from the length without it,
    // so a tail too short to change the rounded text is not mentioned.
    if (tail > 0.0 && describeDuration(seconds) != describeDuration(seconds - tail))
        length += ", " + describeDuration(seconds) + (settings.tailUntilQuiet ? " with a tail of up to " : " with the ")
                  + describeDuration(tail) + (settings.tailUntilQuiet ? "" : " tail");
    if (seconds > maxSeconds)
        throw CommandFailure(length + ", longer than the render limit of " + describeDuration(maxSeconds)
                             + ": raise it with --max-length SEC (at most " + describeDuration(largestMaxRenderSeconds) + ")");

    // One buffer holds the whole render: its length is an int.
    const double mostSeconds = std::numeric_limits<int>::max() / settings.sampleRate;
    // At 48000 Hz this is about 44739 s. When maxSeconds is no more than largestMaxRenderSeconds
    // (3 h), this check can only fire above about 198841 Hz.
    if (seconds > mostSeconds)
        throw CommandFailure(length + ", longer than one render can hold at " + juce::String(settings.sampleRate).toStdString()
                             + " Hz (" + describeDuration(std::floor(mostSeconds)) + "): lower --rate");
}
