#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dsp
{
// 2^x in single precision for per-sample pitch factors: within one unit in the last place of
// the library's exp2f over the whole float range used, but inline and free of branches, so
// loops over a block vectorise. The library call cost a quarter of a heavily modulated render.
inline float fastExp2(float x)
{
    x = std::min(std::max(x, -126.0f), 126.0f);
    // Round to the nearest integer by the float-magic trick: vectorises without SSE4.1.
    constexpr float magic = 12582912.0f; // 1.5 * 2^23
    const float whole = (x + magic) - magic;
    const float f = x - whole; // -0.5 .. 0.5

    // 2^f by its Taylor series in f ln 2; at |f| <= 0.5 the eighth term is below float
    // resolution.
    float p = 1.525273380405984e-05f;
    p = p * f + 1.5403530393381606e-04f;
    p = p * f + 1.3333558146428443e-03f;
    p = p * f + 9.6181291076284772e-03f;
    p = p * f + 5.5504108664821580e-02f;
    p = p * f + 2.4022650695910071e-01f;
    p = p * f + 6.9314718055994531e-01f;
    p = p * f + 1.0f;

    const auto exponentBits = static_cast<uint32_t>(static_cast<int32_t>(whole) + 127) << 23;
    float scale;
    std::memcpy(&scale, &exponentBits, sizeof(scale));
    return p * scale;
}
} // namespace dsp
