#pragma once

// The oscillators' lane kernels for one instruction set; included once by each
// OscillatorLanes*.cpp unit. As in dsp/simd/FilterLanesImpl.h, everything here has internal
// linkage or is a template on the unit's batch type, so the units never share code.

#include "dsp/simd/Lanes.h"

namespace
{
// Lanes run along time: lane k holds sample i + k, at phase + (k + 1) x increment.
template <class Arch>
int sawRampUntilWrapFor(double& phase, double increment, float* out, int begin, int end)
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int W = static_cast<int>(Batch::size);
    alignas(64) double values[W];
    for (int k = 0; k < W; ++k)
        values[k] = static_cast<double>(k + 1) * increment;
    const Batch steps = Batch::load_aligned(values), one(1.0);

    double p = phase;
    int i = begin;
    for (; i + W <= end; i += W)
    {
        const Batch ramp = Batch(p) + steps;
        if (xsimd::any(ramp >= one))
            break;
        (ramp + ramp - one).store_aligned(values);
        for (int k = 0; k < W; ++k)
            out[i + k] = static_cast<float>(values[k]);
        ramp.store_aligned(values);
        p = values[W - 1];
    }
    phase = p;
    return i;
}

// The same with an increment per sample. Each batch's running sums of its increments are
// taken one by one off the phase's chain, which advances by one addition per batch.
template <class Arch>
int sawRampUntilWrapFor(double& phase, const float* increments, float* out, int begin, int end)
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int W = static_cast<int>(Batch::size);
    alignas(64) double values[W];
    const Batch one(1.0);

    double p = phase;
    int i = begin;
    for (; i + W <= end; i += W)
    {
        double sum = 0.0;
        for (int k = 0; k < W; ++k)
            values[k] = sum += static_cast<double>(increments[i + k]);
        const Batch ramp = Batch(p) + Batch::load_aligned(values);
        if (xsimd::any(ramp >= one))
            break;
        (ramp + ramp - one).store_aligned(values);
        for (int k = 0; k < W; ++k)
            out[i + k] = static_cast<float>(values[k]);
        ramp.store_aligned(values);
        p = values[W - 1];
    }
    phase = p;
    return i;
}

} // namespace
