#include "dsp/EnvelopeCurve.h"

#include <algorithm>

namespace envelope_curve
{
double bend(double x, double curvyness)
{
    return x + curvyness * x * (1.0 - x);
}

double shape(double progress, double curvyness)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    return bend(bend(p, curvyness), curvyness);
}

double progressForLevel(double level, double curvyness)
{
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < 10; ++i)
    {
        const double mid = 0.5 * (low + high);
        if (shape(mid, curvyness) < level)
            low = mid;
        else
            high = mid;
    }
    return 0.5 * (low + high);
}

double stageLengthInSamples(double value, int voiceRate)
{
    const double v = std::clamp(value, 0.0, 1.0);
    // rate / 44100 is exact at the usual host rates, so a zero time lasts a whole number of
    // samples (4 at 44.1 kHz) instead of one more through rounding.
    return voiceRate * 8.0 * v * v * v + voiceRate / 44100.0;
}

double stageRate(double value, int voiceRate)
{
    // A stage is never shorter than one sample, even at a nonsensical rate.
    return 1.0 / std::max(1.0, stageLengthInSamples(value, voiceRate));
}

double acceleratedReleaseRate(double releaseRate, double voiceRate)
{
    const double halfSecondRate = 1.0 / (0.5 * voiceRate);
    double rate = releaseRate;
    if (rate < 0.5 * halfSecondRate)
        rate *= 1.5;
    else if (rate < halfSecondRate)
        rate *= 1.25;
    return rate * 2.5;
}
} // namespace envelope_curve
