#pragma once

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

    double getDesignRate() const { return designRate; }
    const std::array<Section, 2>& getSections() const { return sections; }

    // |H| at a frequency, from the current coefficients.
    double magnitudeAt(double frequencyHz) const;

private:
    std::array<Section, 2> sections {};
    double designRate = 0.0;
};
