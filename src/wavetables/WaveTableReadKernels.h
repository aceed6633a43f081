#pragma once

// The per-sample reads of the wavetable oscillator, written once for float and for SIMD lanes
// (dsp/simd/Lanes.h). A lane reads one output sample: lanes side by side read consecutive
// samples of a block, each at its own phase and, when the position moves, in its own frames,
// so the table reads are gathers.
//
// Everything here is a template on the sample type, as the units built for wider instruction
// sets require (see dsp/simd/Lanes.h).

#include "dsp/simd/Lanes.h"
#include "wavetables/WaveTableReading.h"

#include <cstdint>
#include <type_traits>

namespace wavetable
{
constexpr int kCycleLength = 2048;
constexpr int kFrameStride = kCycleLength * 10; // samples from one frame's level to the next frame's
// The furthest a read goes into a cycle. A phase of 1 (or one that rounds up to it after
// phase shaping) reads the wrap to the cycle's start instead of past its end, and NaN reads
// the start.
constexpr float kLastCyclePosition = 2047.9998f;

template <class Sample>
struct IndexLanes
{
    using type = int32_t;
};

template <class Arch>
struct IndexLanes<xsimd::batch<float, Arch>>
{
    using type = xsimd::batch<int32_t, Arch>;
};

// An integer per lane.
template <class Sample>
using IndexOf = typename IndexLanes<Sample>::type;

// Truncation, which is the floor for the values met here (never negative).
template <class Sample>
inline IndexOf<Sample> truncateToIndex(const Sample& x)
{
    if constexpr (dsp::simd::laneCount<Sample> == 1)
        return static_cast<int32_t>(x);
    else
        return xsimd::to_int(x);
}

template <class Sample>
inline Sample indexToSample(const IndexOf<Sample>& i)
{
    if constexpr (dsp::simd::laneCount<Sample> == 1)
        return static_cast<float>(i);
    else
        return xsimd::to_float(i);
}

// source[index] in every lane.
template <class Sample>
inline Sample gatherAt(const float* source, const IndexOf<Sample>& index)
{
    if constexpr (dsp::simd::laneCount<Sample> == 1)
    {
        return source[index];
    }
    else
    {
        using Arch = typename Sample::arch_type;
        // xsimd 8 gathers AVX-512 lanes one by one; the processor does it in one instruction.
        if constexpr (std::is_same_v<Arch, dsp::simd::Avx512>)
            return Sample(_mm512_i32gather_ps(index, source, sizeof(float)));
        else
            return Sample::gather(source, index);
    }
}

// One cycle read at a phase (0..1) with linear interpolation between its samples, the last
// sample interpolating towards the first. frameStart: where the frame's cycle starts in
// table, per lane.
template <class Sample>
inline Sample readCycle(const float* table, const IndexOf<Sample>& frameStart, const Sample& phase)
{
    const Sample x = dsp::simd::clamp(phase * Sample(static_cast<float>(kCycleLength)), Sample(0.0f), Sample(kLastCyclePosition));
    const IndexOf<Sample> i = truncateToIndex(x);
    const Sample fraction = x - indexToSample<Sample>(i);
    const IndexOf<Sample> next = (i + IndexOf<Sample>(1)) & IndexOf<Sample>(kCycleLength - 1);
    const Sample a = gatherAt<Sample>(table, frameStart + i);
    const Sample b = gatherAt<Sample>(table, frameStart + next);
    return a + fraction * (b - a);
}

// The frames around a position (in frames, 0..lastFrame): the one below blended with the next
// by the position's fraction, or the one below alone.
template <class Sample>
inline Sample readAtPosition(const float* table, const Sample& phase, const Sample& position, float lastFrame, bool blend)
{
    const Sample p = dsp::simd::clamp(position, Sample(0.0f), Sample(lastFrame));
    const Sample below = indexToSample<Sample>(truncateToIndex(p));
    // Frame offsets stay below 2^24, so they are exact in single precision.
    const Sample stride(static_cast<float>(kFrameStride));
    const Sample first = readCycle<Sample>(table, truncateToIndex(below * stride), phase);
    if (!blend)
        return first;
    const Sample above = dsp::simd::min(below + Sample(1.0f), Sample(lastFrame));
    const Sample second = readCycle<Sample>(table, truncateToIndex(above * stride), phase);
    return first + (p - below) * (second - first);
}

// One lane group of a block: samples i .. i + laneCount - 1.
template <class Sample>
inline Sample readSamples(const WaveTableRead& job, const Sample& phase, const Sample* position)
{
    if (position != nullptr)
        return readAtPosition<Sample>(job.table, phase, *position, static_cast<float>(job.lastFrame), job.blend);

    const Sample first = readCycle<Sample>(job.table, IndexOf<Sample>(job.firstFrame * kFrameStride), phase);
    if (job.weight == 0.0f)
        return first;
    const Sample second = readCycle<Sample>(job.table, IndexOf<Sample>(job.secondFrame * kFrameStride), phase);
    return first + Sample(job.weight) * (second - first);
}

// The whole block. Batches run over the block; its tail goes through one padded batch.
template <class Sample>
inline void readBlockFor(const WaveTableRead& job)
{
    constexpr int L = dsp::simd::laneCount<Sample>;
    const int n = job.n;
    int i = 0;
    for (; i + L <= n; i += L)
    {
        const Sample phase = dsp::simd::load<Sample>(job.phases + i);
        if (job.positions != nullptr)
        {
            const Sample position = dsp::simd::load<Sample>(job.positions + i);
            dsp::simd::store(job.out + i, readSamples<Sample>(job, phase, &position));
        }
        else
        {
            dsp::simd::store(job.out + i, readSamples<Sample>(job, phase, nullptr));
        }
    }
    if constexpr (L > 1)
    {
        if (i < n)
        {
            alignas(64) float phases[L] {};
            alignas(64) float positions[L] {};
            alignas(64) float out[L];
            for (int k = 0; i + k < n; ++k)
            {
                phases[k] = job.phases[i + k];
                if (job.positions != nullptr)
                    positions[k] = job.positions[i + k];
            }
            const Sample phase = Sample::load_aligned(phases);
            const Sample position = Sample::load_aligned(positions);
            readSamples<Sample>(job, phase, job.positions != nullptr ? &position : nullptr).store_aligned(out);
            for (int k = 0; i + k < n; ++k)
                job.out[i + k] = out[k];
        }
    }
}
} // namespace wavetable
