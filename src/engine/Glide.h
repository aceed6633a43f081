#pragma once

// Portamento: the increment approaches its target by a one-pole step per sample.
namespace glide
{
// Per-sample coefficient for a glide value 0..1 at the voice rate.
double coefficient(double glideValue, double voiceRate);

// Fills path[0..n) with the glided increment, starting one step from `from`, and returns the
// increment the voice keeps for the next block (snapped to the target once within 0.01 %).
double follow(double from, double target, double coefficient, double* path, int n);
} // namespace glide
