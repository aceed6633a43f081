#pragma once

#include <juce_core/juce_core.h>

// Every wavetable is chosen by a name of one of three kinds:
//   a file        an audio file's path
//   expression    "expression_" followed by the expression text
//   spline        "spline_to_wave_osc_" followed by the oscillator index 0-2
extern const juce::String expressionNameBase;  // "expression_"
extern const juce::String splineToWaveNameBase; // "spline_to_wave_osc_"

enum class WaveTableNameKind
{
    File,
    Expression,
    Spline,
};

WaveTableNameKind kindOfWaveTableName(const juce::String& name);

juce::String expressionWaveTableName(const juce::String& expression);
juce::String splineWaveTableName(int oscillator);

// The part after the kind's prefix: the expression text, the oscillator index, or the path.
juce::String waveTableNameBody(const juce::String& name);
