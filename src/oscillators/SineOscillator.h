#pragma once

#include "dsp/RationalTangent.h"
#include "dsp/simd/Lanes.h"

#include <cmath>

// A sine by rotating the point (x, y) by the phase step each sample. The rotation is built
// from the tangent t of half the step, so that c*c + s*s == 1 for any t: an approximate t
// detunes slightly but never changes the amplitude.
template <typename T>
class SineOscillator
{
public:
    // One cycle per second at 44.1 kHz; on lanes, standing still until setHalfStepTangent().
    SineOscillator()
    {
        if constexpr (dsp::simd::laneCount<T> == 1)
            setIncrement(T(1) / T(44100));
    }

    // increment in cycles per sample
    void setIncrement(T increment) { setHalfStepTangent(std::tan(pi * increment)); }
    void setHalfStepTangent(T t)
    {
        const T scale = T(2) / (t * t + T(1));
        c = scale - T(1);
        s = t * scale;
    }

    // Puts the oscillator at cyclePosition (in cycles) of its cycle.
    void setPhase(T cyclePosition)
    {
        x = std::cos(T(2) * pi * cyclePosition);
        y = std::sin(T(2) * pi * cyclePosition);
    }

    T next()
    {
        const T out = y;
        const T nextX = c * x - s * y;
        y = c * y + s * x;
        x = nextX;
        return out;
    }

    T getX() const { return x; }
    T getY() const { return y; }
    void setState(T newX, T newY)
    {
        x = newX;
        y = newY;
    }

    static constexpr T pi = T(3.14159265358979323846);

private:
    T c = 1, s = 0;
    T x = 1, y = 0;
};
