/*
 * Removes DC from many channels at once by giving each channel one double lane. Every
 * removeDcLanes call loads the stored filter states and coefficients, works through the block in
 * 64-sample pieces, and writes the states back. removeDcLanesFor splits the job list into calls of
 * 1, 2 or 4 interleaved batches.
 */
#pragma once

// The lane DC removal for one instruction set; included once by each LaneKernels*.cpp unit
// (see FilterLanesImpl.h for the rules). Channels are transposed into double lanes, up to
// four batches run interleaved so their chains overlap, and the results go back.

#include "dsp/DcRemoval.h"
#include "dsp/simd/LaneWork.h"
#include "dsp/simd/Lanes.h"

namespace
{
template <class Batch, int Groups>
void removeDcLanes(const dsp::DcRemovalJob* jobs, int count, int n)
{
    constexpr int L = static_cast<int>(Batch::size);
    constexpr int lanes = L * Groups;
    constexpr int pieceLength = 64;

    // Unused lanes keep a zero state and a zero coefficient, and they also get zero input, so they
    // produce nothing that is written back.
    alignas(64) double state[lanes] {}, coefficient[lanes] {};
    for (int j = 0; j < count; ++j)
    {
        state[j] = *jobs[j].lowPassed;
        coefficient[j] = jobs[j].coefficient;
    }
    Batch lowPassed[Groups], c[Groups];
    for (int g = 0; g < Groups; ++g)
    {
        lowPassed[g] = Batch::load_aligned(state + g * L);
        c[g] = Batch::load_aligned(coefficient + g * L);
    }

    alignas(64) double x[pieceLength * lanes];
    for (int start = 0; start < n; start += pieceLength)
    {
        // The last piece is shorter, for example 36 samples when n is 100.
        const int m = n - start < pieceLength ? n - start : pieceLength;
        for (int j = 0; j < lanes; ++j)
            for (int i = 0; i < m; ++i)
                x[i * lanes + j] = j < count ? static_cast<double>(jobs[j].samples[start + i]) : 0.0;
        for (int i = 0; i < m; ++i)
            for (int g = 0; g < Groups; ++g)
            {
                double* at = x + i * lanes + g * L;
                dsp::removeDc(lowPassed[g], Batch::load_aligned(at), c[g]).store_aligned(at);
            }
        for (int j = 0; j < count; ++j)
            for (int i = 0; i < m; ++i)
                jobs[j].samples[start + i] = static_cast<float>(x[i * lanes + j]);
    }

    for (int g = 0; g < Groups; ++g)
        lowPassed[g].store_aligned(state + g * L);
    for (int j = 0; j < count; ++j)
        *jobs[j].lowPassed = state[j];
}

template <class Arch>
void removeDcLanesFor(const dsp::DcRemovalJob* jobs, int count, int n)
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int L = static_cast<int>(Batch::size);
    for (int first = 0; first < count;)
    {
        const int left = count - first;
        if (left > 2 * L)
        {
            // With AVX2 doubles (L = 4), 13 jobs go as one call of 4 groups. 20 jobs go as 16 in 4
            // groups, then 4 in 1 group. 6 jobs use 2 groups.
            const int take = left < 4 * L ? left : 4 * L;
            removeDcLanes<Batch, 4>(jobs + first, take, n);
            first += take;
        }
        else if (left > L)
        {
            removeDcLanes<Batch, 2>(jobs + first, left, n);
            first += left;
        }
        else
        {
            removeDcLanes<Batch, 1>(jobs + first, left, n);
            first += left;
        }
    }
}
} // namespace
