#pragma once

// Removing the DC offset a voice can build up (asymmetric waves, filter drive): a 10 Hz
// one-pole low-pass of the signal subtracted from it, in double precision so the low-passed
// level does not creep.
namespace dsp
{
// One sample. lowPassed: the low-pass state. Sample: double, or a batch of lanes with one
// channel each.
template <typename Sample>
inline Sample removeDc(Sample& lowPassed, Sample x, Sample coefficient)
{
    lowPassed -= coefficient * (lowPassed - x);
    return x - lowPassed;
}

// One channel's block for the lane stage.
struct DcRemovalJob
{
    float* samples = nullptr; // n samples, in place
    double* lowPassed = nullptr; // the channel's state, updated
    double coefficient = 0.0;
};

// Removes DC from many channels over one piece of n <= 256 samples, side by side in lanes;
// each channel comes out as removeDc sample by sample leaves it, up to the rounding of fused
// multiply-adds on wider instruction sets. Rendering thread; allocates nothing.
void removeDcInLanes(const DcRemovalJob* jobs, int count, int n);
} // namespace dsp
