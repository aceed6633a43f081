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
