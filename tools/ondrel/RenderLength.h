#pragma once

#include "OfflineRender.h"

#include <string>

// A MIDI file's tempo map and event times come from strangers: a few bytes can claim days of
// audio, which would render for hours into more memory than the machine has. A render longer
// than a limit the user can raise (--max-length) is refused before it starts.
constexpr double defaultMaxRenderSeconds = 30.0 * 60.0;
constexpr double largestMaxRenderSeconds = 3.0 * 60.0 * 60.0;

// For people: "45 s", "2.5 s", "12 min 5 s", "5 h 33 min", "46 days 7 h".
std::string describeDuration(double seconds);

// Throws CommandFailure when the events and the tail (an automatic one at its longest) last longer than maxSeconds, or hold
// more samples at the render's rate than one buffer can: the message names what would be
// rendered (`what`, e.g. "'song.mid'"), how long it lasts and how to raise the limit.
void checkRenderLength(const std::string& what, const juce::MidiMessageSequence& events, const RenderSettings& settings,
                       double maxSeconds);
