/*
 * Provides the block-level mixing kernels, templated on an xsimd architecture, where each lane is
 * one sample position within the block. eachBatch cuts a block into full batches plus one short
 * tail. loadSome and storeSome move the tail through a zero-padded aligned buffer, so no read or
 * write goes past the n samples. The weighted sum, the scaled add and the plain add are all built
 * from these three helpers.
 */
#pragma once

// The block sums of dsp/BlockMix.h for one instruction set; included once by each
// LaneKernels*.cpp unit (see FilterLanesImpl.h for the rules). Lanes run along the block; a
// block's tail goes through a padded batch.

#include "dsp/simd/Lanes.h"

namespace
{
template <class Batch, class F>
void eachBatch(int n, F f)
{
    // Example with n = 10 and L = 4: f is called with (0,4), (4,4), then (8,2). When n is 0, f is
    // never called.
    constexpr int L = static_cast<int>(Batch::size);
    int i = 0;
    for (; i + L <= n; i += L)
        f(i, L);
    if (i < n)
        f(i, n - i);
}

template <class Batch>
Batch loadSome(const float* values, int i, int m)
{
    constexpr int L = static_cast<int>(Batch::size);
    if (m == L)
        return Batch::load_unaligned(values + i);
    // The tail lanes past m stay zero, so the arithmetic on them is harmless, and storeSome
    // discards them.
    alignas(64) float part[L] {};
    for (int k = 0; k < m; ++k)
        part[k] = values[i + k];
    return Batch::load_aligned(part);
}

template <class Batch>
void storeSome(float* values, int i, int m, const Batch& v)
{
    constexpr int L = static_cast<int>(Batch::size);
    if (m == L)
    {
        v.store_unaligned(values + i);
        return;
    }
    alignas(64) float part[L];
    v.store_aligned(part);
    // Only the m live values are copied out, leaving the memory after the block untouched.
    for (int k = 0; k < m; ++k)
        values[i + k] = part[k];
}

// Sources is a compile-time count where it is small (0 for any count), so the gains stay in
// registers and the loop over sources unrolls.
template <class Batch, int Sources>
void weightedSumOf(float* out, int n, const float* const* sources, const float* gains, int count, const float* addend, bool clip)
{
    // When Sources is 0 there is one unused slot, which avoids a zero-length array. In that case
    // the gains are broadcast inside the loop instead.
    Batch g[Sources > 0 ? Sources : 1];
    for (int k = 0; k < Sources; ++k)
        g[k] = Batch(gains[k]);
    eachBatch<Batch>(n, [&](int i, int m) {
        Batch sum(0.0f);
        if constexpr (Sources > 0)
        {
            sum = loadSome<Batch>(sources[0], i, m) * g[0];
            for (int k = 1; k < Sources; ++k)
                sum = sum + loadSome<Batch>(sources[k], i, m) * g[k];
        }
        else
        {
            // A count of 0 or less leaves the sum at zero, so the output is just the addend (if
            // any), clipped if requested.
            if (count > 0)
                sum = loadSome<Batch>(sources[0], i, m) * Batch(gains[0]);
            for (int k = 1; k < count; ++k)
                sum = sum + loadSome<Batch>(sources[k], i, m) * Batch(gains[k]);
        }
        if (addend != nullptr)
            sum = sum + loadSome<Batch>(addend, i, m);
        if (clip)
            sum = dsp::simd::clamp(sum, Batch(-1.0f), Batch(1.0f));
        storeSome(out, i, m, sum);
    });
}

template <class Arch>
void weightedSumFor(float* out, int n, const float* const* sources, const float* gains, int count, const float* addend, bool clip)
{
    using Batch = xsimd::batch<float, Arch>;
    // Counts of 1 to 3 get unrolled versions. Any other count, including 0, takes the general
    // loop.
    switch (count)
    {
        case 1: weightedSumOf<Batch, 1>(out, n, sources, gains, count, addend, clip); break;
        case 2: weightedSumOf<Batch, 2>(out, n, sources, gains, count, addend, clip); break;
        case 3: weightedSumOf<Batch, 3>(out, n, sources, gains, count, addend, clip); break;
        default: weightedSumOf<Batch, 0>(out, n, sources, gains, count, addend, clip); break;
    }
}

template <class Arch>
void addScaledFor(float* dest, const float* source, float gain, int n)
{
    using Batch = xsimd::batch<float, Arch>;
    const Batch g(gain);
    eachBatch<Batch>(n, [&](int i, int m) { storeSome(dest, i, m, loadSome<Batch>(dest, i, m) + loadSome<Batch>(source, i, m) * g); });
}

template <class Arch>
void addFor(float* dest, const float* source, int n)
{
    using Batch = xsimd::batch<float, Arch>;
    eachBatch<Batch>(n, [&](int i, int m) { storeSome(dest, i, m, loadSome<Batch>(dest, i, m) + loadSome<Batch>(source, i, m)); });
}
} // namespace
