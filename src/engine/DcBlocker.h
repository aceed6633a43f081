#pragma once

// Removes the DC offset a voice can build up (asymmetric waves, filter drive): subtracts a
// 10 Hz one-pole low-pass of the signal from itself.
struct DcBlocker
{
    double lowPassed = 0.0;

    static double coefficientFor(double voiceRate);

    void process(float* samples, int n, double coefficient)
    {
        double y = lowPassed;
        for (int i = 0; i < n; ++i)
        {
            const double x = samples[i];
            y -= coefficient * (y - x);
            samples[i] = static_cast<float>(x - y);
        }
        lowPassed = y;
    }

    void reset() { lowPassed = 0.0; }
};
