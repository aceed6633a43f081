#pragma once

#include "dsp/simd/Lanes.h"

// The two channels of a stereo signal side by side in the baseline's lanes, for recurrences
// that both channels run with the same coefficients: one chain of instructions then advances
// both, and the latency of one channel's chain hides behind the other's. Baseline lanes (SSE2)
// fuse nothing, so each lane computes bit for bit what the scalar code computes for its
// channel. Float pairs fill the upper two lanes with a copy of the pair: they cost nothing and
// keep every lane's arithmetic ordinary (no division by an empty lane's zero).
namespace dsp::stereo
{
using Pair = simd::Floats<simd::Sse2>;
using DoublePair = simd::Doubles<simd::Sse2>;

inline Pair pair(float left, float right)
{
    alignas(16) const float lanes[4] = { left, right, left, right };
    return Pair::load_aligned(lanes);
}

inline DoublePair pair(double left, double right)
{
    alignas(16) const double lanes[2] = { left, right };
    return DoublePair::load_aligned(lanes);
}

template <class Lanes>
inline simd::ScalarOf<Lanes> leftOf(const Lanes& p)
{
    return p.get(0);
}

template <class Lanes>
inline simd::ScalarOf<Lanes> rightOf(const Lanes& p)
{
    return p.get(1);
}
} // namespace dsp::stereo
