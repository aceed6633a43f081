#pragma once

namespace dsp
{
// tanh(v) / v as a rational function: 1 at v = 0, falling towards 1/15 for large |v|. The
// ladder filters multiply their stage gains by it, so loud signals bend instead of clipping.
// Sample: float or a batch of lanes.
template <typename Sample>
inline Sample saturationGain(Sample v)
{
    const Sample a = v * v;
    return ((a + Sample(105.0f)) * a + Sample(945.0f)) / ((Sample(15.0f) * a + Sample(420.0f)) * a + Sample(945.0f));
}
} // namespace dsp
