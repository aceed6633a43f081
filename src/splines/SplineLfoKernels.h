#pragma once

#include <algorithm>
#include <cmath>

// Per-sample reading of a rendered spline LFO table. Phases run in cycles, 0..1; the table
// covers one cycle and is read with linear interpolation that wraps from its last value to its
// first. Tables carry one guard value after their length, a copy of the first, so that the
// interpolation needs no wrap of its own.
namespace splinelfo
{
// phase in 0..1 (exclusive); table holds length + 1 values.
inline float lookup(const float* table, int length, double phase)
{
    const double u = phase * length;
    const int i = static_cast<int>(u);
    const float a = static_cast<float>(u - i);
    return table[i] + a * (table[i + 1] - table[i]);
}

// Into 0..1. A rate moved below zero by the matrix runs the cycle backwards and one above a
// cycle per sample skips whole cycles; both stay inside the table.
inline double wrap(double phase)
{
    if (phase >= 0.0 && phase < 1.0)
        return phase;
    phase -= std::floor(phase);
    return phase >= 0.0 && phase < 1.0 ? phase : 0.0;
}

// A looping pass over n samples; returns the phase after the last one. The samples run in
// groups of eight: each sample's phase is the group's start plus the running sum of the
// group's increments before it, which stays off the chain from one group to the next, so that
// the table reads of a group overlap instead of waiting each for the phase before it. The
// phases differ from one addition and wrap per sample only by rounding, parts in 10^16.
inline double fillLooping(float* out, int n, const float* table, int length, double phase, const float* increments)
{
    constexpr int group = 8;
    int j = 0;
    for (; j + group <= n; j += group)
    {
        phase = wrap(phase);
        double offset = 0.0;
        for (int k = 0; k < group; ++k)
        {
            out[j + k] = lookup(table, length, wrap(phase + offset));
            offset += increments[j + k];
        }
        phase += offset;
    }
    for (; j < n; ++j)
    {
        phase = wrap(phase);
        out[j] = lookup(table, length, phase);
        phase += increments[j];
    }
    return phase;
}

// A single pass: once the phase reaches 1 the last table value is held for the rest of the
// block and `finished` is set. Returns the phase after the last sample written.
inline double fillOneShot(float* out, int n, const float* table, int length, double phase, const float* increments,
                          bool& finished, float& heldValue)
{
    for (int j = 0; j < n; ++j)
    {
        if (phase >= 1.0)
        {
            finished = true;
            heldValue = table[length - 1];
            std::fill(out + j, out + n, heldValue);
            return phase - 1.0;
        }
        phase = std::max(phase, 0.0);
        out[j] = lookup(table, length, phase);
        phase += increments[j];
    }
    return phase;
}

// Reads the table at phases computed elsewhere (the synthesiser's free-running phases).
inline void fillAtPhases(float* out, int n, const float* table, int length, const float* phases)
{
    for (int j = 0; j < n; ++j)
        out[j] = lookup(table, length, wrap(phases[j]));
}
} // namespace splinelfo
