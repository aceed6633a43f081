#pragma once

// The oscillators' lane kernels for one instruction set; included once by each
// OscillatorLanes*.cpp unit. As in dsp/simd/FilterLanesImpl.h, everything here has internal
// linkage or is a template on the unit's batch type, so the units never share code.

#include "dsp/simd/Lanes.h"

namespace
{
// Lanes run along time: lane k holds sample i + k. The phase's own chain is scalar, one
// addition per batch; a batch's samples are formed off it, and as the ramp only rises, its
// last sample tells whether the batch holds a wrap.
template <class Batch>
void writeRamp(float* out, const Batch& ramp)
{
    constexpr int W = static_cast<int>(Batch::size);
    alignas(64) double values[W];
    (ramp + ramp - Batch(1.0)).store_aligned(values);
    for (int k = 0; k < W; ++k)
        out[k] = static_cast<float>(values[k]);
}

template <class Arch>
int sawRampUntilWrapFor(double& phase, double increment, float* out, int begin, int end)
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int W = static_cast<int>(Batch::size);
    alignas(64) double values[W];
    for (int k = 0; k < W; ++k)
        values[k] = static_cast<double>(k + 1) * increment;
    const Batch steps = Batch::load_aligned(values);
    const double batchStep = values[W - 1];

    double p = phase;
    int i = begin;
    for (; i + W <= end && p + batchStep < 1.0; i += W)
    {
        writeRamp(out + i, Batch(p) + steps);
        p += batchStep;
    }
    phase = p;
    return i;
}

// The same with an increment per sample: each batch's running sums of its increments are
// taken one by one, also off the phase's chain.
template <class Arch>
int sawRampUntilWrapFor(double& phase, const float* increments, float* out, int begin, int end)
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int W = static_cast<int>(Batch::size);
    alignas(64) double sums[W];

    double p = phase;
    int i = begin;
    for (; i + W <= end; i += W)
    {
        double sum = 0.0;
        for (int k = 0; k < W; ++k)
            sums[k] = sum += static_cast<double>(increments[i + k]);
        if (p + sum >= 1.0)
            break;
        writeRamp(out + i, Batch(p) + Batch::load_aligned(sums));
        p += sum;
    }
    phase = p;
    return i;
}
} // namespace
