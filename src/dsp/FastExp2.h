#pragma once

#include "dsp/simd/Lanes.h"

#include <cstdint>
#include <cstring>

namespace dsp
{
// 2^x in single precision for per-sample pitch factors: within one unit in the last place of
// the library's exp2f over the whole float range used, but inline and free of branches, so
// loops over a block vectorise. The library call cost a quarter of a heavily modulated render.
// Sample: float or a batch of lanes. NaN gives 2^-126.
template <typename Sample>
inline Sample fastExp2(Sample x)
{
    x = simd::clamp(x, Sample(-126.0f), Sample(126.0f));
    // Round to the nearest integer by the float-magic trick: vectorises without SSE4.1.
    const Sample magic(12582912.0f); // 1.5 * 2^23
    const Sample whole = (x + magic) - magic;
    const Sample f = x - whole; // -0.5 .. 0.5

    // 2^f by its Taylor series in f ln 2; at |f| <= 0.5 the eighth term is below float
    // resolution.
    Sample p(1.525273380405984e-05f);
    p = p * f + Sample(1.5403530393381606e-04f);
    p = p * f + Sample(1.3333558146428443e-03f);
    p = p * f + Sample(9.6181291076284772e-03f);
    p = p * f + Sample(5.5504108664821580e-02f);
    p = p * f + Sample(2.4022650695910071e-01f);
    p = p * f + Sample(6.9314718055994531e-01f);
    p = p * f + Sample(1.0f);

    if constexpr (simd::laneCount<Sample> == 1)
    {
        const auto exponentBits = static_cast<uint32_t>(static_cast<int32_t>(whole) + 127) << 23;
        float scale;
        std::memcpy(&scale, &exponentBits, sizeof(scale));
        return p * scale;
    }
    else
    {
        const auto exponentBits = (xsimd::to_int(whole) + 127) << 23;
        return p * xsimd::bitwise_cast<Sample>(exponentBits);
    }
}

// 8^x: a pitch offset of 1 is three octaves.
template <typename Sample>
inline Sample octaveFactor(Sample x)
{
    return fastExp2(Sample(3.0f) * x);
}

// Block forms, run in the lanes of the active instruction set; n <= 256.
// out[i] = 8^x[i].
void octaveFactors(const float* x, float* out, int n);
// Oscillator increments per sample: out[i] = scale x 8^exponent[i] x factors[i] + offsets[i],
// held to 0..maxIncrement (NaN to 0); a null buffer leaves its term out.
void scaledIncrements(float* out, int n, float scale, const float* exponent, const float* factors, const float* offsets,
                      float maxIncrement);
} // namespace dsp
