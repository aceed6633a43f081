#pragma once

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

// How bright rendered audio is, window by window, and how that moves: a filter swept by an
// LFO shows up as brightness rising and falling at the LFO's rate.
namespace brightness
{
// RMS of the first difference over RMS of the signal, per window; the amplitude envelope
// cancels out. Silent windows read 0.
inline std::vector<double> perWindow(const float* samples, size_t count, size_t window)
{
    std::vector<double> result;
    for (size_t w = 0; w + window <= count; w += window)
    {
        double energy = 0.0, change = 0.0;
        for (size_t i = w + 1; i < w + window; ++i)
        {
            energy += samples[i] * samples[i];
            change += (samples[i] - samples[i - 1]) * (samples[i] - samples[i - 1]);
        }
        result.push_back(energy > 1e-12 ? std::sqrt(change / energy) : 0.0);
    }
    return result;
}

inline std::vector<double> slice(const std::vector<double>& values, size_t from, size_t count)
{
    return { values.begin() + static_cast<long>(from), values.begin() + static_cast<long>(from + count) };
}

// Pearson correlation of two equally long series.
inline double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const double ma = std::accumulate(a.begin(), a.end(), 0.0) / static_cast<double>(a.size());
    const double mb = std::accumulate(b.begin(), b.end(), 0.0) / static_cast<double>(b.size());
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

inline double spread(const std::vector<double>& values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *high - *low;
}

// The lag, in windows between shortest and longest, at which the series best repeats itself.
inline int period(const std::vector<double>& values, int shortest, int longest)
{
    double best = -2.0;
    int bestLag = 0;
    for (int lag = shortest; lag <= longest; ++lag)
    {
        const std::vector<double> a(values.begin(), values.end() - lag);
        const std::vector<double> shifted(values.begin() + lag, values.end());
        const double r = correlation(a, shifted);
        if (r > best)
        {
            best = r;
            bestLag = lag;
        }
    }
    return bestLag;
}
} // namespace brightness
