#pragma once

namespace MirlScript
{
// The shape of an expression's wavetable (see ExpressionTable.h).
constexpr int kTableFrames = 256;
constexpr int kFrameLength = 2048;                     // samples of one frame: one cycle
constexpr int kEvaluationsPerFrame = 3 * kFrameLength; // the script is evaluated at three points per sample
} // namespace MirlScript
