#pragma once

#include "dsp/simd/Lanes.h"

#include <array>

// Order-4 Butterworth low-pass as two cascaded second-order sections in direct form II,
// designed by the bilinear transform with the cutoff pre-warped. Used ahead of the
// decimation from the oversampled rate to the host rate.
class ButterworthLowPass
{
public:
    struct Section
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double w1 = 0, w2 = 0;
    };

    void design(double sampleRate, double cutoffHz);
    void reset();
    void process(float* samples, int numSamples);
    // Two channels at once, one per lane, each filter with its own state; both must have the
    // same design. Gives each channel what process gives it.
    static void processPair(ButterworthLowPass& leftFilter, float* left, ButterworthLowPass& rightFilter, float* right,
                            int numSamples);

    double getDesignRate() const { return designRate; }
    const std::array<Section, 2>& getSections() const { return sections; }

    // |H| at a frequency, from the current coefficients.
    double magnitudeAt(double frequencyHz) const;

    // One sample through one section. Sample: double, or a batch with one channel per lane.
    // The feedback term of the older state is taken first, so only one multiply-subtract
    // lies between one sample's state and the next.
    template <typename Sample>
    static Sample tick(const Section& c, Sample& w1, Sample& w2, Sample x)
    {
        const Sample w = (x - Sample(c.a2) * w2) - Sample(c.a1) * w1;
        const Sample y = Sample(c.b0) * w + Sample(c.b1) * w1 + Sample(c.b2) * w2;
        w2 = w1;
        w1 = w;
        return y;
    }

private:
    std::array<Section, 2> sections {};
    double designRate = 0.0;
};
