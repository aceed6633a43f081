#pragma once

#include <cmath>

namespace dsp
{
// Largest argument the engine feeds the rational tangent: just short of its pole at
// sqrt(5/2), where it reaches about 87.4.
inline constexpr double kRationalTangentLimit = 1.5692255506914812;

// The [3/2] Pade approximant of tan(theta): a handful of multiplies instead of a libm call,
// and within 1e-9 of tan below 0.1 rad, which covers every audible cutoff at the voice rate.
template <typename Real>
constexpr Real rationalTangent(Real theta)
{
    const Real t2 = theta * theta;
    return (t2 * theta - Real(15) * theta) / (Real(3) * (Real(2) * t2 - Real(5)));
}

// Prewarped one-pole gain for a frequency given as a fraction of the Nyquist frequency
// (theta = fraction * pi / 2). Fractions above 0.999 are held at the limit so the gain stays
// finite at and beyond Nyquist. Used by the glide, the DC blocker and the cutoff floor.
inline double rationalTangentOfFraction(double fractionOfNyquist)
{
    constexpr double halfPi = 1.57079632679489661923;
    const double theta = fractionOfNyquist > 0.999 ? kRationalTangentLimit : fractionOfNyquist * halfPi;
    return rationalTangent(theta);
}
} // namespace dsp
