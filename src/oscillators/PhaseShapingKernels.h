#pragma once

// The phase shapings that raise a phase to a power (the asymmetric kinds and the bends), one
// power per sample, written once for float and for SIMD lanes (dsp/simd/Lanes.h). Lanes run
// along time: lane k shapes sample i + k. On float the powers are std::pow's; in lanes they are
// exp2(e · log2 x), within about 1e-6 of them over the phases and amounts met here (see
// PhaseModulationTest), far below what a table read can tell apart.
//
// Everything here is a template on the sample type, as the units built for wider instruction
// sets require (see dsp/simd/Lanes.h).

#include "dsp/simd/Lanes.h"
#include "oscillators/PhaseModulation.h"

#include <cmath>
#include <type_traits>

namespace osc::shaping
{
// What the kernels are given: n phases shaped in place, either by a fixed amount's exponents
// or, when amounts is not null, by an amount per sample.
struct PowerShapingJob
{
    float* phases = nullptr;
    int n = 0;
    PhaseModulation kind = PhaseModulation::Off; // one of the asymmetric kinds or the bends
    float lowerExponent = 1.0f;
    float upperExponent = 1.0f;
    const float* amounts = nullptr;
};

// x to the power e, for x >= 0 and e > 0. (A template even for float, so that no unit built
// for a wider instruction set emits a copy the linker could pick for the others.)
template <class Sample, std::enable_if_t<std::is_same_v<Sample, float>, int> = 0>
inline Sample powerOf(Sample x, Sample e)
{
    return std::pow(x, e);
}

template <class Arch>
inline xsimd::batch<float, Arch> powerOf(const xsimd::batch<float, Arch>& x, const xsimd::batch<float, Arch>& e)
{
    using Batch = xsimd::batch<float, Arch>;
    return xsimd::select(x == Batch(0.0f), Batch(0.0f), xsimd::exp2(e * xsimd::log2(x)));
}

// The exponent an amount gives a kind's lower part (the asymmetric kinds have only that one)
// and its upper part.
template <class Sample>
inline void exponentsFor(PhaseModulation kind, const Sample& a, Sample& lower, Sample& upper)
{
    switch (kind)
    {
        case PhaseModulation::AsymmetricMinus: lower = powerOf(Sample(6.0f), a); break;
        case PhaseModulation::AsymmetricPlus: lower = powerOf(Sample(6.0f), -a); break;
        case PhaseModulation::AsymmetricBipolar: lower = powerOf(Sample(6.0f), Sample(2.0f) * a - Sample(1.0f)); break;
        case PhaseModulation::BendPlus:
            lower = powerOf(Sample(3.0f), -a);
            upper = powerOf(Sample(3.0f), a);
            break;
        case PhaseModulation::BendMinus:
            lower = powerOf(Sample(3.0f), a);
            upper = powerOf(Sample(3.0f), -a);
            break;
        default: break;
    }
}

// Each half of the cycle raised to its own power, so 0, 0.5 and 1 stay put; NaN stays NaN.
template <class Sample>
inline Sample bend(const Sample& p, const Sample& lower, const Sample& upper)
{
    namespace simd = dsp::simd;
    const Sample half(0.5f);
    const auto below = p < half;
    const Sample base = simd::select(below, Sample(2.0f) * p, Sample(2.0f) * (p - half));
    const Sample raised = half * powerOf(base, simd::select(below, lower, upper)) + simd::select(below, Sample(0.0f), half);
    return simd::select(p == half, p, raised);
}

template <class Sample>
inline Sample shapeByPower(PhaseModulation kind, const Sample& p, const Sample& lower, const Sample& upper)
{
    if (kind == PhaseModulation::BendPlus || kind == PhaseModulation::BendMinus)
        return bend(p, lower, upper);
    return powerOf(p, lower);
}

template <class Sample>
inline Sample shapeSamples(const PowerShapingJob& job, const Sample& p, const float* amounts)
{
    if (amounts == nullptr)
        return shapeByPower(job.kind, p, Sample(job.lowerExponent), Sample(job.upperExponent));
    Sample lower(1.0f), upper(1.0f);
    exponentsFor(job.kind, dsp::simd::load<Sample>(amounts), lower, upper);
    // A per-sample amount may drive a result below 0, where it settles.
    return dsp::simd::max(shapeByPower(job.kind, p, lower, upper), Sample(0.0f));
}

// The whole block; its tail goes through one padded batch.
template <class Sample>
inline void shapePhasesFor(const PowerShapingJob& job)
{
    constexpr int L = dsp::simd::laneCount<Sample>;
    int i = 0;
    for (; i + L <= job.n; i += L)
    {
        const Sample p = dsp::simd::load<Sample>(job.phases + i);
        dsp::simd::store(job.phases + i, shapeSamples<Sample>(job, p, job.amounts != nullptr ? job.amounts + i : nullptr));
    }
    if constexpr (L > 1)
    {
        if (i < job.n)
        {
            alignas(64) float phases[L] {};
            alignas(64) float amounts[L] {};
            for (int k = 0; i + k < job.n; ++k)
            {
                phases[k] = job.phases[i + k];
                amounts[k] = job.amounts != nullptr ? job.amounts[i + k] : 0.0f;
            }
            const Sample shaped = shapeSamples<Sample>(job, Sample::load_aligned(phases), job.amounts != nullptr ? amounts : nullptr);
            shaped.store_aligned(phases);
            for (int k = 0; i + k < job.n; ++k)
                job.phases[i + k] = phases[k];
        }
    }
}
} // namespace osc::shaping
