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
// The same two stages over a block, targets[] replaced by the second stage's outputs, formed in
// runs of twice the batch's lanes so that each stage's chain from one sample to the next is one
// multiply-add per run rather than per sample. Within a run, with F and S the stages before it,
//   first_k  = keep^(k+1) F + Z_k,                         Z_k = sum_(i<=k) keep^(k-i) c target_i
//   second_k = keep^(k+1) S + c (k+1) keep^(k+1) F + W_k,  W_k = sum_(i<=k) keep^(k-i) c Z_i
// and Z and W depend on the targets alone, off both chains. The result differs from the
// sample-by-sample form only by rounding. Batch: a batch of float lanes (dsp/simd/Lanes.h).
template <class Batch>
inline void smoothPositions(float* targets, int n, float& first, float& second, float c, float keep)
{
    constexpr int lanes = static_cast<int>(Batch::size);
    constexpr int run = 2 * lanes;
    alignas(64) float rise[run], cross[run];
    float power = 1.0f;
    for (int k = 0; k < run; ++k)
    {
        power *= keep;
        rise[k] = power;
        cross[k] = c * static_cast<float>(k + 1) * power;
    }
    const Batch riseLow = Batch::load_aligned(rise), riseHigh = Batch::load_aligned(rise + lanes);
    const Batch crossLow = Batch::load_aligned(cross), crossHigh = Batch::load_aligned(cross + lanes);

    float f = first, s = second;
    int j = 0;
    for (; j + run <= n; j += run)
    {
        alignas(64) float z[run], w[run];
        float zk = 0.0f, wk = 0.0f;
        for (int k = 0; k < run; ++k)
        {
            zk = zk * keep + c * targets[j + k];
            wk = wk * keep + c * zk;
            z[k] = zk;
            w[k] = wk;
        }
        const Batch F(f), S(s);
        (riseLow * S + crossLow * F + Batch::load_aligned(w)).store_unaligned(targets + j);
        (riseHigh * S + crossHigh * F + Batch::load_aligned(w + lanes)).store_unaligned(targets + j + lanes);
        s = targets[j + run - 1];
        f = rise[run - 1] * f + z[run - 1];
    }
    for (; j < n; ++j)
        targets[j] = smoothPosition(f, s, targets[j], c, keep);
    first = f;
    second = s;
}
} // namespace wavetable
