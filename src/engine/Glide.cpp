/*
 * Gives the glide's per-sample one-pole coefficient and steps an increment toward its target along
 * a block.
 */
#include "engine/Glide.h"

#include "dsp/RationalTangent.h"

#include <cmath>

namespace glide
{
double coefficient(double glideValue, double voiceRate)
{
    const double g2 = glideValue * glideValue;
    // Glide 0 gives q = 10000 / Nyquist, near instant; glide 1 gives about 0.2 / Nyquist.
    const double q = 1.0 / (5.0 * g2 * g2 + 0.0001) / (0.5 * voiceRate);
    return dsp::rationalTangentOfFraction(q);
}

double follow(double from, double target, double coefficient, double* path, int n)
{
    double x = from;
    for (int i = 0; i < n; ++i)
    {
        x += coefficient * (target - x);
        path[i] = x;
    }
    // A zero on either side skips the ratio; from 1.00005 toward 1 returns exactly 1.
    if (from != 0.0 && target != 0.0)
    {
        const double ratio = from / target;
        if (ratio > 0.9999 && ratio < 1.0001)
            return target;
    }
    return n > 0 ? x : from;
}
} // namespace glide
