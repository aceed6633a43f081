#pragma once

namespace dsp
{
// tanh(v) / v as a rational function: 1 at v = 0, falling towards 1/15 for large |v|. The
// ladder filters multiply their stage gains by it, so loud signals bend instead of clipping.
inline float saturationGain(float v)
{
    const float a = v * v;
    return ((a + 105.0f) * a + 945.0f) / ((15.0f * a + 420.0f) * a + 945.0f);
}
} // namespace dsp
