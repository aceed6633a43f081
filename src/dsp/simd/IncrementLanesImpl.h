#pragma once

// Pitch factors and oscillator increments along a block, for one instruction set; included
// once by each LaneKernels*.cpp unit (see FilterLanesImpl.h for the rules). Samples run in
// lanes one batch at a time; the tail of a block goes through a padded batch, so no scalar
// code is compiled here.

#include "dsp/FastExp2.h"
#include "dsp/simd/Lanes.h"

namespace
{
// Applies f to every batch of x (n values) and writes out; f takes the batch and its offset.
template <class Batch, class F>
void alongBlock(float* out, int n, F f)
{
    constexpr int L = static_cast<int>(Batch::size);
    int i = 0;
    for (; i + L <= n; i += L)
        f(i, L).store_unaligned(out + i);
    if (i < n)
    {
        alignas(64) float tail[L];
        f(i, n - i).store_aligned(tail);
        for (int k = 0; i + k < n; ++k)
            out[i + k] = tail[k];
    }
}

// m values of a buffer from offset i as a batch; lanes past m read 0.
template <class Batch>
Batch loadPart(const float* values, int i, int m)
{
    constexpr int L = static_cast<int>(Batch::size);
    if (m == L)
        return Batch::load_unaligned(values + i);
    alignas(64) float part[L] {};
    for (int k = 0; k < m; ++k)
        part[k] = values[i + k];
    return Batch::load_aligned(part);
}

template <class Arch>
void octaveFactorsFor(const float* x, float* out, int n)
{
    using Batch = xsimd::batch<float, Arch>;
    alongBlock<Batch>(out, n, [&](int i, int m) { return dsp::octaveFactor(loadPart<Batch>(x, i, m)); });
}

template <class Batch, bool Exponent, bool Factors, bool Offsets>
void scaledIncrementsWith(float* out, int n, float scale, const float* exponent, const float* factors, const float* offsets,
                          float maxIncrement)
{
    const Batch s(scale), most(maxIncrement), zero(0.0f);
    alongBlock<Batch>(out, n, [&](int i, int m) {
        Batch v = s;
        if constexpr (Exponent)
            v = v * dsp::octaveFactor(loadPart<Batch>(exponent, i, m));
        if constexpr (Factors)
            v = v * loadPart<Batch>(factors, i, m);
        if constexpr (Offsets)
            v = v + loadPart<Batch>(offsets, i, m);
        return dsp::simd::select(v > zero, dsp::simd::min(v, most), zero);
    });
}

template <class Arch>
void scaledIncrementsFor(float* out, int n, float scale, const float* exponent, const float* factors, const float* offsets,
                         float maxIncrement)
{
    using Batch = xsimd::batch<float, Arch>;
    const int which = (exponent != nullptr ? 4 : 0) + (factors != nullptr ? 2 : 0) + (offsets != nullptr ? 1 : 0);
    switch (which)
    {
        case 0: scaledIncrementsWith<Batch, false, false, false>(out, n, scale, exponent, factors, offsets, maxIncrement); break;
        case 1: scaledIncrementsWith<Batch, false, false, true>(out, n, scale, exponent, factors, offsets, maxIncrement); break;
        case 2: scaledIncrementsWith<Batch, false, true, false>(out, n, scale, exponent, factors, offsets, maxIncrement); break;
        case 3: scaledIncrementsWith<Batch, false, true, true>(out, n, scale, exponent, factors, offsets, maxIncrement); break;
        case 4: scaledIncrementsWith<Batch, true, false, false>(out, n, scale, exponent, factors, offsets, maxIncrement); break;
        case 5: scaledIncrementsWith<Batch, true, false, true>(out, n, scale, exponent, factors, offsets, maxIncrement); break;
        case 6: scaledIncrementsWith<Batch, true, true, false>(out, n, scale, exponent, factors, offsets, maxIncrement); break;
        default: scaledIncrementsWith<Batch, true, true, true>(out, n, scale, exponent, factors, offsets, maxIncrement); break;
    }
}
} // namespace
