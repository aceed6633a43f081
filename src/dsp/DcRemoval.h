#pragma once

// Removing the DC offset a voice can build up (asymmetric waves, filter drive): a 10 Hz
// one-pole low-pass of the signal subtracted from it, in double precision so the low-passed
// level does not creep.
namespace dsp
{
// One sample. lowPassed: the low-pass state. Sample: double, or a batch of lanes with one
// channel each.
// y <- y - c (y - x), taken as (1 - c) y + c x: one multiply-add between one sample's state
// and the next instead of three operations.
template <typename Sample>
inline Sample removeDc(Sample& lowPassed, Sample x, Sample coefficient)
{
    lowPassed = (Sample(1.0) - coefficient) * lowPassed + coefficient * x;
    return x - lowPassed;
}

// One channel's block.
struct DcRemovalJob
{
    float* samples = nullptr; // n samples, in place
    double* lowPassed = nullptr; // the channel's state, updated
    double coefficient = 0.0;
};

// Removes DC from n samples of each channel. A channel's chain advances four samples at a
// time, y[i+k] = a^(k+1) y[i-1] + (the inputs' share), a = 1 - c: the same recursion as
// removeDc sample by sample up to double-precision rounding, with one multiply-add between a
// state and the next instead of four. Rendering thread; allocates nothing.
void removeDcFromBlocks(const DcRemovalJob* jobs, int count, int n);
} // namespace dsp
