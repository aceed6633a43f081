#include "wavetables/ExpressionFrames.h"

#include "script/ExpressionTable.h"

GeneratedFrames buildExpressionFrames(const juce::String& expression)
{
    auto table = MirlScript::buildExpressionTable(expression.toStdString());
    GeneratedFrames frames;
    if (!table.evaluated)
    {
        // Nothing was computed (the text does not parse, or would cost too much): the
        // oscillator keeps what it plays and the message says why.
        frames.error = juce::String(table.error);
        return frames;
    }
    // An expression that raised while it was evaluated is still the patch's table: what it
    // computed before the error, silence after. Keeping the previous table instead would play
    // another patch's sound.
    frames.notice = juce::String(table.error);
    frames.samples = std::move(table.samples);
    frames.frames = MirlScript::kTableFrames;
    frames.frameInterpolation = true;
    return frames;
}
