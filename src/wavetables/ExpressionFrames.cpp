#include "wavetables/ExpressionFrames.h"

#include "script/ExpressionTable.h"

GeneratedFrames buildExpressionFrames(const juce::String& expression)
{
    auto table = MirlScript::buildExpressionTable(expression.toStdString());
    GeneratedFrames frames;
    if (!table.error.empty())
    {
        // Selecting a table that went silent half-way would hide the mistake: the oscillator
        // keeps what it plays and the message says why.
        frames.error = juce::String(table.error);
        return frames;
    }
    frames.samples = std::move(table.samples);
    frames.frames = MirlScript::kTableFrames;
    frames.frameInterpolation = true;
    return frames;
}
