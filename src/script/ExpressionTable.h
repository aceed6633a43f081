#pragma once

#include "script/TableLayout.h"

#include <optional>
#include <string>
#include <vector>

namespace MirlScript
{
class MirlScript;

constexpr int kNanSamplesBeforeStop = 4096;

// The raw frames of an expression's wavetable, before band-limiting.
//
// Layout: samples[f * kFrameLength + s] is sample s of frame f, for 256 frames of 2048
// samples, frame after frame. Frame f is computed with z = f / 255 and y = 2z - 1. The script
// is evaluated at j = 0 .. 6143 with w = j / 6144 and x = 2w - 1; each value is taken in single
// precision and clamped to -1..1 (NaN becomes 0). Sample s is the mean of the values at
// j = 3s, 3s + 1 and 3s + 2: one box-filtered, decimated cycle.
//
// Evaluation stops after the frame in which more than 4096 samples in all were NaN, and at the
// first evaluation that raises an error; every sample not computed is 0. A text that does not
// parse, or whose work exceeds the budget (ScriptLimits.h), gives 256 silent frames and is
// never evaluated.
struct ExpressionTable
{
    std::vector<float> samples;   // kTableFrames * kFrameLength
    int completeFrames = 0;       // frames evaluated to the end before the build stopped
    int nanSamples = 0;           // evaluations that gave NaN (each set to 0)
    long long operations = 0;     // of one evaluation (0 when the text does not parse)
    bool evaluated = false;       // the text parsed within the budget and was evaluated
    std::string error;            // why the build failed or stopped early, else empty
};

// The operations of one evaluation of a parsed script.
long long countOperations(const MirlScript& script);

// Off the audio thread: allocates the table, a frame of scratch and the parse tree, then
// evaluates without allocating. Never throws the language's errors; reports them in error.
ExpressionTable buildExpressionTable(const std::string& text);

// Why a text is not fit to select: the language's message and, when the text does not parse,
// the offset in text at which reading stopped.
struct ExpressionProblem
{
    std::string message;
    std::optional<size_t> position;
};

// The expression editor's check: parses text, checks its work against the budget and evaluates
// each expression once with w and z at 0 (so x and y are -1). The problem, or nothing when text
// is fit to select.
std::optional<ExpressionProblem> findExpressionProblem(const std::string& text);
// The same check, as the message alone.
std::optional<std::string> checkExpression(const std::string& text);
} // namespace MirlScript
