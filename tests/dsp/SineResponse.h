#pragma once

// Measures a block processor's response by feeding it a sine and correlating what comes out,
// so the figures describe the running code rather than its coefficients.

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace sine_response
{
constexpr double pi = 3.14159265358979323846;

// Complex gain at frequencyHz of a freshly made processor. makeProcessor() returns a callable
// taking (float* block, int n) that filters in place; it is fed 256-sample blocks.
template <typename MakeProcessor>
std::complex<double> measure(MakeProcessor makeProcessor, double frequencyHz, double sampleRate, double amplitude = 1.0e-3)
{
    auto process = makeProcessor();
    const double step = 2.0 * pi * frequencyHz / sampleRate;

    // Let the transient die away, then correlate over a whole number of cycles.
    const int settle = 16384;
    const double cycles = std::max(1.0, std::round(32768.0 * frequencyHz / sampleRate));
    const int measured = static_cast<int>(std::round(cycles * sampleRate / frequencyHz));
    const int total = settle + measured;

    std::vector<float> signal(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        signal[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(step * i));
    for (int start = 0; start < total; start += 256)
        process(signal.data() + start, std::min(256, total - start));

    std::complex<double> sum = 0.0;
    for (int i = settle; i < total; ++i)
        sum += static_cast<double>(signal[static_cast<size_t>(i)]) * std::polar(1.0, -step * i);
    // A sine's correlation with its own phasor is amplitude / 2j.
    return sum * std::complex<double>(0.0, 2.0) / (amplitude * measured);
}

template <typename MakeProcessor>
double gainDb(MakeProcessor makeProcessor, double frequencyHz, double sampleRate)
{
    return 20.0 * std::log10(std::abs(measure(makeProcessor, frequencyHz, sampleRate)));
}

// Frequency in [lowHz, highHz] where the gain crosses targetDb, by bisection in log frequency.
// The gain must be on opposite sides of the target at the two ends.
template <typename MakeProcessor>
double findCrossing(MakeProcessor makeProcessor, double targetDb, double lowHz, double highHz, double sampleRate)
{
    const bool risingWithFrequency = gainDb(makeProcessor, lowHz, sampleRate) < targetDb;
    for (int iteration = 0; iteration < 30; ++iteration)
    {
        const double middle = std::sqrt(lowHz * highHz);
        const bool below = gainDb(makeProcessor, middle, sampleRate) < targetDb;
        (below == risingWithFrequency ? lowHz : highHz) = middle;
    }
    return std::sqrt(lowHz * highHz);
}

// Frequency of the largest gain in [lowHz, highHz], by golden-section search in log frequency.
template <typename MakeProcessor>
double findPeak(MakeProcessor makeProcessor, double lowHz, double highHz, double sampleRate)
{
    const double ratio = 0.6180339887498949;
    double a = std::log(lowHz), b = std::log(highHz);
    for (int iteration = 0; iteration < 40; ++iteration)
    {
        const double c = b - ratio * (b - a), d = a + ratio * (b - a);
        if (gainDb(makeProcessor, std::exp(c), sampleRate) > gainDb(makeProcessor, std::exp(d), sampleRate))
            b = d;
        else
            a = c;
    }
    return std::exp(0.5 * (a + b));
}
} // namespace sine_response
