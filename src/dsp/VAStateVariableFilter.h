#pragma once

#include <algorithm>
#include <cmath>

// Topology-preserving state-variable filter with low-, band- and high-pass outputs.
struct VAStateVariableFilter
{
    // The state-variable types read the cutoff as 20000 * cutoff Hz at this rate.
    static constexpr float assumedRate = 44100.0f;

    struct Coefficients
    {
        float g = 0.0f;
        float damping = 1.0f; // R = 1 / (2Q): 1 at resonance 0, 0 (no damping) at resonance 1
    };

    struct Outputs
    {
        float lowPass = 0.0f, bandPass = 0.0f, highPass = 0.0f;
    };

    static Coefficients coefficients(float cutoff, float resonance)
    {
        constexpr float pi = 3.14159265f;
        const float hz = 20000.0f * cutoff;
        // Q = 1 / (2(1 - r)) and R = 1 / (2Q), taken in one step so r = 1 needs no infinity.
        return { std::tan(pi * hz / assumedRate), 1.0f - std::clamp(resonance, 0.0f, 1.0f) };
    }

    Outputs tick(float x, Coefficients c)
    {
        const float g = c.g, twoR = 2.0f * c.damping;
        const float hp = (x - (twoR + g) * s1 - s2) / (1.0f + twoR * g + g * g);
        const float bp = g * hp + s1;
        s1 = bp + g * hp;
        const float lp = g * bp + s2;
        s2 = lp + g * bp;
        return { lp, bp, hp };
    }

    float s1 = 0.0f, s2 = 0.0f;
};
