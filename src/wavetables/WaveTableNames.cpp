/*
 * Classifies wavetable names by their prefix, and builds or strips those prefixes;
 * waveTableNameBody undoes expressionWaveTableName and splineWaveTableName.
 */
#include "wavetables/WaveTableNames.h"

const juce::String expressionNameBase { "expression_" };
const juce::String splineToWaveNameBase { "spline_to_wave_osc_" };

WaveTableNameKind kindOfWaveTableName(const juce::String& name)
{
    // A file path that starts with the prefix, such as "expression_a.wav", counts as an
    // expression. The two prefixes differ in their first character, so the order of the checks
    // does not matter.
    if (name.startsWith(expressionNameBase))
        return WaveTableNameKind::Expression;
    if (name.startsWith(splineToWaveNameBase))
        return WaveTableNameKind::Spline;
    return WaveTableNameKind::File;
}

juce::String expressionWaveTableName(const juce::String& expression) { return expressionNameBase + expression; }

juce::String splineWaveTableName(int oscillator) { return splineToWaveNameBase + juce::String(oscillator); }

// For example, "spline_to_wave_osc_2" gives "2", and a file name comes back whole.
juce::String waveTableNameBody(const juce::String& name)
{
    switch (kindOfWaveTableName(name))
    {
    case WaveTableNameKind::Expression:
        return name.substring(expressionNameBase.length());
    case WaveTableNameKind::Spline:
        return name.substring(splineToWaveNameBase.length());
    case WaveTableNameKind::File:
        break;
    }
    return name;
}
