#pragma once

// Test signals for the effect stages, and running a stage over a whole signal in pieces.

#include "dsp/effects/EffectKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace effect_signals
{
using Signal = std::vector<float>;
constexpr double pi = 3.14159265358979323846;

inline Signal impulse(int length, float height = 1.0f, int at = 0)
{
    Signal s(static_cast<size_t>(length), 0.0f);
    s[static_cast<size_t>(at)] = height;
    return s;
}

inline Signal sine(int length, double hz, double sampleRate, float amplitude)
{
    Signal s(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        s[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * pi * hz * i / sampleRate));
    return s;
}

inline Signal constant(int length, float value) { return Signal(static_cast<size_t>(length), value); }

// Deterministic noise in -amplitude..amplitude.
inline Signal noise(int length, float amplitude, unsigned seed = 1)
{
    Signal s(static_cast<size_t>(length));
    for (auto& x : s)
    {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

// Runs process(float* block, int n) over the signal in pieces of at most 256 samples.
template <typename Process>
void runMono(Signal& s, Process&& process)
{
    dsp::forEachEffectPiece(static_cast<int>(s.size()), [&](int offset, int n) { process(s.data() + offset, n); });
}

// Runs process(float* left, float* right, int n) over both signals in pieces.
template <typename Process>
void runStereo(Signal& left, Signal& right, Process&& process)
{
    dsp::forEachEffectPiece(static_cast<int>(left.size()),
                            [&](int offset, int n) { process(left.data() + offset, right.data() + offset, n); });
}

inline float peak(const Signal& s, int from = 0, int to = -1)
{
    const auto end = to < 0 ? s.end() : s.begin() + to;
    float p = 0.0f;
    for (auto it = s.begin() + from; it != end; ++it)
        p = std::max(p, std::abs(*it));
    return p;
}

inline double rms(const Signal& s, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(s[static_cast<size_t>(i)]) * s[static_cast<size_t>(i)];
    return std::sqrt(sum / std::max(1, to - from));
}

inline bool allFinite(const Signal& s)
{
    return std::all_of(s.begin(), s.end(), [](float x) { return std::isfinite(x); });
}

// Indices whose magnitude exceeds threshold.
inline std::vector<int> indicesAbove(const Signal& s, float threshold)
{
    std::vector<int> found;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > threshold)
            found.push_back(static_cast<int>(i));
    return found;
}
} // namespace effect_signals
