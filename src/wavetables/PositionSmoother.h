#pragma once

namespace wavetable
{
// One sample of the wavetable position's two-stage smoother: the first stage moves towards the
// target by the coefficient c, the second towards the first; keep is 1 - c. Returns the second.
// Written as x·keep + input·c, each stage's chain from one sample to the next is one multiply
// and one add. Sample: float, or a batch of lanes holding independent smoothers.
template <class Sample>
inline Sample smoothPosition(Sample& first, Sample& second, const Sample& target, const Sample& c, const Sample& keep)
{
    first = first * keep + target * c;
    second = second * keep + first * c;
    return second;
}
} // namespace wavetable

namespace wavetable
{
// The same two stages over a block, targets[] replaced by the second stage's outputs, formed a
// batch of lanes at a time so that each stage's chain from one sample to the next is one
// multiply-add per batch rather than per sample. Within a batch of L samples, with F and S the
// stages before it,
//   first_k  = keep^(k+1) F + Z_k,                         Z_k = sum_(i<=k) c keep^(k-i) target_i
//   second_k = keep^(k+1) S + c (k+1) keep^(k+1) F + W_k,  W_k = sum_(i<=k) c^2 (k-i+1) keep^(k-i) target_i
// Z and W depend on the targets alone: one multiply-add per target and lane, off both chains.
// The result differs from the sample-by-sample form only by rounding (and comes nearer the
// exact recursion). Everything is a template on the batch type, as the units built for wider
// instruction sets require (see dsp/simd/Lanes.h).
template <class Batch>
inline void smoothPositionsFor(float* targets, int n, float& first, float& second, float c, float keep)
{
    constexpr int L = static_cast<int>(Batch::size);
    // The columns of Z's and W's triangular weights are windows on these: lanes k of column i
    // read entry L + k - i, zero for k < i.
    alignas(64) float zWeights[2 * L] {}, wWeights[2 * L] {};
    alignas(64) float rise[L], cross[L];
    float power = 1.0f;
    for (int m = 0; m < L; ++m)
    {
        zWeights[L + m] = c * power;
        wWeights[L + m] = c * c * static_cast<float>(m + 1) * power;
        power *= keep;
        rise[m] = power;
        cross[m] = c * static_cast<float>(m + 1) * power;
    }
    const Batch riseLanes = Batch::load_aligned(rise), crossLanes = Batch::load_aligned(cross);
    const float riseRun = rise[L - 1], crossRun = cross[L - 1];

    float f = first, s = second;
    int j = 0;
    for (; j + L <= n; j += L)
    {
        Batch z(0.0f), w(0.0f);
        for (int i = 0; i < L; ++i)
        {
            const Batch target(targets[j + i]);
            z = z + Batch::load_unaligned(zWeights + L - i) * target;
            w = w + Batch::load_unaligned(wWeights + L - i) * target;
        }
        alignas(64) float zLanes[L], wLanes[L];
        z.store_aligned(zLanes);
        w.store_aligned(wLanes);
        (riseLanes * Batch(s) + crossLanes * Batch(f) + w).store_unaligned(targets + j);
        // The chains themselves stay scalar: a lane taken out of a batch would lengthen them.
        s = riseRun * s + crossRun * f + wLanes[L - 1];
        f = riseRun * f + zLanes[L - 1];
    }
    for (; j < n; ++j)
        targets[j] = smoothPosition(f, s, targets[j], c, keep);
    first = f;
    second = s;
}
} // namespace wavetable
