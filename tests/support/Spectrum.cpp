/*
 * Full spectra go through FFTW's real-to-complex transform, while toneAmplitude and
 * toneFrequencyHz evaluate the windowed signal's transform directly at any frequency. Both paths
 * use windowed(), whose window sum gives the 2/sum scaling that makes a bin-centred sine of
 * amplitude A read A. strongestNonHarmonic, spectralCentroidHz and peakFrequencyHz all start from
 * windowedAmplitudeSpectrum.
 */
#include "support/Spectrum.h"

#include "dsp/ButterworthLowPass.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>
#include <stdexcept>

namespace testsupport
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// 7-term Blackman-Harris: sidelobes near -180 dB, so that a strong harmonic's skirt never
// passes for an alias; the main lobe is seven bins wide on each side.
constexpr double kWindow[] = { 0.27105140069342, -0.43329793923448, 0.21812299954311, -0.06592544638803,
    0.01081174209837, -0.00077658482522, 0.00001388721735 };

// n real samples give n/2 + 1 complex bins (n = 8 gives bins 0..4); std::complex<double> shares
// fftw_complex's layout, and a new plan is made and destroyed on each call.
std::vector<double> realDftMagnitude(std::vector<double> input)
{
    const int n = static_cast<int>(input.size());
    std::vector<std::complex<double>> output(static_cast<size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, input.data(), reinterpret_cast<fftw_complex*>(output.data()), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);

    std::vector<double> magnitude(output.size());
    std::transform(output.begin(), output.end(), magnitude.begin(), [](const auto& c) { return std::abs(c); });
    return magnitude;
}

// x through the window, and the window's sum.
std::pair<std::vector<double>, double> windowed(const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<double> result(n);
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        // The window is periodic, dividing by n rather than n - 1. At i = 0 the coefficients sum
        // to about 6e-8, at i = n/2 their magnitudes sum to about 1.0, and windowSum comes to
        // about 0.271 n.
        const double t = 2.0 * pi * static_cast<double>(i) / static_cast<double>(n);
        double w = 0.0;
        for (size_t k = 0; k < std::size(kWindow); ++k)
            w += kWindow[k] * std::cos(static_cast<double>(k) * t);
        result[i] = w * x[i];
        windowSum += w;
    }
    return { std::move(result), windowSum };
}

// |DTFT| of the windowed signal at one frequency.
double windowedMagnitudeAt(const std::vector<double>& windowedSignal, double cyclesPerSample)
{
    // A rotating phasor, renormalised now and then so that its length does not drift.
    const std::complex<double> step = std::polar(1.0, -2.0 * pi * cyclesPerSample);
    std::complex<double> phasor = 1.0, sum = 0.0;
    for (size_t i = 0; i < windowedSignal.size(); ++i)
    {
        sum += windowedSignal[i] * phasor;
        phasor *= step;
        if ((i & 1023) == 1023)
            phasor /= std::abs(phasor);
    }
    return std::abs(sum);
}
} // namespace

std::vector<double> magnitudeSpectrum(const std::vector<double>& x, int fftSize)
{
    if (fftSize < static_cast<int>(x.size()))
        throw std::invalid_argument("fftSize below the signal length");
    std::vector<double> padded(static_cast<size_t>(fftSize), 0.0);
    std::copy(x.begin(), x.end(), padded.begin());
    return realDftMagnitude(std::move(padded));
}

std::vector<double> windowedAmplitudeSpectrum(const std::vector<float>& x)
{
    auto [windowedSignal, windowSum] = windowed(x);
    auto magnitude = realDftMagnitude(std::move(windowedSignal));
    for (double& m : magnitude)
        m *= 2.0 / windowSum;
    return magnitude;
}

double spectralCentroidHz(const std::vector<float>& x, double sampleRate)
{
    const auto spectrum = windowedAmplitudeSpectrum(x);
    double weighted = 0.0, total = 0.0;
    // Bin 0 is left out, and the mean bin becomes hertz through sampleRate / n. At 48 kHz with
    // 4800 samples, all energy in bin 10 gives 100 Hz; silence gives 0.
    for (size_t bin = 1; bin < spectrum.size(); ++bin)
    {
        weighted += static_cast<double>(bin) * spectrum[bin];
        total += spectrum[bin];
    }
    return total > 0 ? weighted / total * sampleRate / static_cast<double>(x.size()) : 0.0;
}

std::vector<float> decimateLikeTheProcessor(std::vector<float> oversampled, double oversampledRate)
{
    ButterworthLowPass lowPass;
    lowPass.design(oversampledRate, 20000.0);
    lowPass.process(oversampled.data(), static_cast<int>(oversampled.size()));

    // Samples past the last whole group of four are dropped: 10 samples give 2.
    std::vector<float> decimated(oversampled.size() / 4);
    for (size_t j = 0; j < decimated.size(); ++j)
        decimated[j] = 0.25f * (oversampled[4 * j] + oversampled[4 * j + 1] + oversampled[4 * j + 2] + oversampled[4 * j + 3]);
    return decimated;
}

NonHarmonicPeak strongestNonHarmonic(const std::vector<float>& x, double sampleRate, double fundamentalHz, double lowHz, double highHz)
{
    const auto spectrum = windowedAmplitudeSpectrum(x);
    const double binHz = sampleRate / static_cast<double>(x.size());
    // Ten bins each side, wider than the window's seven-bin half main lobe, so a harmonic's own
    // lobe is never taken for a non-harmonic line.
    const double guardHz = 10.0 * binHz;

    NonHarmonicPeak peak;
    double strongest = 0.0;
    for (size_t bin = 1; bin < spectrum.size(); ++bin)
    {
        const double f = static_cast<double>(bin) * binHz;
        // The index is at least 1, so low bins are measured against the fundamental. With a 100 Hz
        // fundamental and 1 Hz bins, 240 Hz rounds to harmonic 2, lies 40 Hz off, and counts as
        // non-harmonic.
        const double harmonic = std::max(1.0, std::round(f / fundamentalHz));
        const bool nearHarmonic = std::abs(f - harmonic * fundamentalHz) <= guardHz;
        // The fundamental's amplitude is collected even outside lowHz..highHz.
        if (nearHarmonic && harmonic == 1.0)
            peak.fundamentalAmplitude = std::max(peak.fundamentalAmplitude, spectrum[bin]);
        if (nearHarmonic || f < lowHz || f > highHz)
            continue;
        if (spectrum[bin] > strongest)
        {
            strongest = spectrum[bin];
            peak.frequencyHz = f;
        }
    }
    // The 1e-300 floor keeps the logarithm finite when no bin qualifies.
    peak.levelDb = 20.0 * std::log10(std::max(strongest, 1e-300) / peak.fundamentalAmplitude);
    return peak;
}
double peakFrequencyHz(const std::vector<float>& x, double sampleRate)
{
    const auto spectrum = windowedAmplitudeSpectrum(x);
    if (spectrum.size() < 3 || x.empty())
        return 0.0;
    // The first and last bins are left out, so the peak always has two neighbours; the 1e-30 below
    // keeps the log finite on empty bins.
    const auto peak = static_cast<size_t>(std::max_element(spectrum.begin() + 1, spectrum.end() - 1) - spectrum.begin());
    const double left = std::log(spectrum[peak - 1] + 1e-30);
    const double centre = std::log(spectrum[peak] + 1e-30);
    const double right = std::log(spectrum[peak + 1] + 1e-30);
    const double curvature = left - 2.0 * centre + right;
    // Vertex of the parabola: with logs 0, 1, 0.5 the curvature is -1.5 and the offset +1/6 bin,
    // toward the larger neighbour. A flat or upward curve leaves the bin unchanged.
    const double offset = curvature < 0.0 ? 0.5 * (left - right) / curvature : 0.0;
    return (static_cast<double>(peak) + offset) * sampleRate / static_cast<double>(x.size());
}

double toneAmplitude(const std::vector<float>& x, double sampleRate, double frequencyHz)
{
    const auto [windowedSignal, windowSum] = windowed(x);
    // At a bin's frequency this matches that bin of windowedAmplitudeSpectrum; an empty x gives 0.
    return windowSum > 0.0 ? 2.0 * windowedMagnitudeAt(windowedSignal, frequencyHz / sampleRate) / windowSum : 0.0;
}

double toneFrequencyHz(const std::vector<float>& x, double sampleRate, double lowHz, double highHz)
{
    const auto [windowedSignal, windowSum] = windowed(x);
    const auto magnitude = [&](double hz) { return windowedMagnitudeAt(windowedSignal, hz / sampleRate); };

    // The strongest point on a grid of quarter bins, then a golden-section search around it.
    const double binHz = sampleRate / static_cast<double>(x.size());
    double best = lowHz, bestMagnitude = -1.0;
    // E.g. 48000 samples at 48 kHz make 1 Hz bins, so the grid steps 0.25 Hz.
    for (double hz = lowHz; hz <= highHz; hz += 0.25 * binHz)
        if (const double m = magnitude(hz); m > bestMagnitude)
        {
            bestMagnitude = m;
            best = hz;
        }
    const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
    // The bracket is one grid step either side of the best point. Each step keeps the side with
    // the larger magnitude and reuses one of the two inner evaluations.
    double a = best - 0.25 * binHz, b = best + 0.25 * binHz;
    double c = b - golden * (b - a), d = a + golden * (b - a);
    double mc = magnitude(c), md = magnitude(d);
    // Stops when the width falls to 1e-7 of the frequency: 0.000044 Hz at 440 Hz.
    while (b - a > 1e-7 * best)
    {
        if (mc > md)
        {
            b = d;
            d = c;
            md = mc;
            c = b - golden * (b - a);
            mc = magnitude(c);
        }
        else
        {
            a = c;
            c = d;
            mc = md;
            d = a + golden * (b - a);
            md = magnitude(d);
        }
    }
    return 0.5 * (a + b);
}
} // namespace testsupport
