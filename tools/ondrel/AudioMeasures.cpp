/*
 * Measures a rendered buffer: sample peak, gated loudness, spectral centroid, per-channel mean
 * offset, windowed RMS and whether every sample is finite. Loudness runs each channel through a
 * fresh biquad pair from kWeighting and then gates 400 ms mean-square blocks. Brightness sums the
 * magnitude spectra of overlapping Hann frames, each transformed by the local radix-2 fft. No
 * measure changes the buffer or keeps state between calls, and the decibel ones go through toDb,
 * so silence gives minus infinity.
 */
#include "AudioMeasures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace measures
{
namespace
{
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// Amplitude to decibels, e.g. 0.5 gives about -6.02; a gain of zero or below gives minus infinity
// instead of reaching log10.
double toDb(double gain)
{
    return gain > 0.0 ? 20.0 * std::log10(gain) : minusInfinity;
}

// One direct-form biquad, normalised (a0 = 1).
struct Biquad
{
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;

    // Transposed form: z1 and z2 carry the delayed partial sums between calls, so one Biquad must
    // see one channel's samples in order.
    double process(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K-weighting at any rate: a high shelf of +4 dB above about 1.7 kHz
// and a high-pass at about 38 Hz, from the analogue prototypes the standard's coefficients
// for 48 kHz come from.
std::pair<Biquad, Biquad> kWeighting(double sampleRate)
{
    const double shelfGain = 3.999843853973347, shelfQ = 0.7071752369554196, shelfHz = 1681.974450955533;
    // Bilinear transform with prewarping: tan(pi f / fs) puts the corner at shelfHz for whatever
    // rate is given, not only 48 kHz.
    double k = std::tan(juce::MathConstants<double>::pi * shelfHz / sampleRate);
    const double vh = std::pow(10.0, shelfGain / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / shelfQ + k * k;
    Biquad shelf { (vh + vb * k / shelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / shelfQ + k * k) / a0,
                   2.0 * (k * k - 1.0) / a0, (1.0 - k / shelfQ + k * k) / a0 };

    const double passQ = 0.5003270373238773, passHz = 38.13547087602444;
    k = std::tan(juce::MathConstants<double>::pi * passHz / sampleRate);
    a0 = 1.0 + k / passQ + k * k;
    Biquad pass { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / passQ + k * k) / a0 };
    return { shelf, pass };
}

// In-place radix-2 FFT of a power-of-two length.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Bit-reversal permutation: j holds i with its bits reversed, advanced by adding one from the
    // top bit down with the carry moving right; swapping only when i < j exchanges each pair once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterflies over ever longer blocks; the twiddle w starts at 1 and is multiplied by step for
    // each j rather than recomputed. n must be a power of two, as brightness's 2048 is.
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * juce::MathConstants<double>::pi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> w(1.0);
            for (size_t j = 0; j < length / 2; ++j)
            {
                const auto u = a[i + j], v = a[i + j + length / 2] * w;
                a[i + j] = u + v;
                a[i + j + length / 2] = u - v;
                w *= step;
            }
        }
    }
}
} // namespace

double peakDb(const juce::AudioBuffer<float>& audio)
{
    return audio.getNumSamples() > 0 ? toDb(audio.getMagnitude(0, audio.getNumSamples())) : minusInfinity;
}

double loudness(const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const int n = audio.getNumSamples();
    std::vector<double> squares(static_cast<size_t>(n), 0.0);
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        // Built inside the loop so each channel starts from zeroed filter state; squares then sums
        // every channel's K-weighted power per sample, each with weight one.
        auto [shelf, pass] = kWeighting(sampleRate);
        const float* x = audio.getReadPointer(channel);
        for (int i = 0; i < n; ++i)
        {
            const double y = pass.process(shelf.process(x[i]));
            squares[static_cast<size_t>(i)] += y * y;
        }
    }
    // At 48 kHz a block is 19200 samples and the hop 4800, so neighbouring blocks share three
    // quarters of their samples; a tail shorter than a block adds nothing.
    const int block = static_cast<int>(std::lround(0.4 * sampleRate));
    const int hop = block / 4;
    std::vector<double> blocks;
    for (int start = 0; start + block <= n; start += hop)
    {
        double sum = 0.0;
        for (int i = start; i < start + block; ++i)
            sum += squares[static_cast<size_t>(i)];
        blocks.push_back(sum / block);
    }
    const auto lufs = [](double meanSquare) { return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10(meanSquare) : minusInfinity; };
    const auto gatedMean = [&](double gate) {
        double sum = 0.0;
        int count = 0;
        for (double b : blocks)
            if (lufs(b) > gate)
            {
                sum += b;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };
    // A zero mean here means no block rose above -70 LUFS. The relative gate sits 10 LU below the
    // loudness of that mean, e.g. a mean at -20 LUFS keeps blocks above -30 LUFS.
    const double absolute = gatedMean(-70.0);
    if (absolute <= 0.0)
        return minusInfinity;
    return lufs(gatedMean(lufs(absolute) - 10.0));
}

double brightness(const juce::AudioBuffer<float>& audio, double sampleRate)
{
    constexpr size_t size = 2048;
    const int n = audio.getNumSamples();
    std::vector<double> spectrum(size / 2, 0.0);
    std::vector<std::complex<double>> frame(size);
    // Frames of 2048 samples hop by 1024, and audio shorter than one frame leaves the spectrum
    // zero and the result 0. Channels are summed rather than averaged, which scales every bin
    // alike and leaves the centroid unchanged.
    for (int start = 0; start + static_cast<int>(size) <= n; start += static_cast<int>(size) / 2)
    {
        for (size_t i = 0; i < size; ++i)
        {
            double mono = 0.0;
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                mono += audio.getSample(channel, start + static_cast<int>(i));
            const double hann = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * static_cast<double>(i) / size);
            frame[i] = mono * hann;
        }
        fft(frame);
        for (size_t k = 1; k < size / 2; ++k)
            spectrum[k] += std::abs(frame[k]);
    }
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k < size / 2; ++k)
    {
        // Bin k sits at k * sampleRate / 2048 Hz, e.g. bin 1 at 23.4375 Hz at 48 kHz; bin 0 (DC)
        // is left out.
        weighted += spectrum[k] * static_cast<double>(k) * sampleRate / size;
        total += spectrum[k];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

double dcDb(const juce::AudioBuffer<float>& audio)
{
    double largest = 0.0;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        double sum = 0.0;
        const float* x = audio.getReadPointer(channel);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += x[i];
        // max(1, ...) keeps an empty buffer from dividing by zero: its mean is 0, which toDb turns
        // into minus infinity.
        largest = std::max(largest, std::abs(sum / std::max(1, audio.getNumSamples())));
    }
    return toDb(largest);
}

std::vector<double> windowRmsDb(const juce::AudioBuffer<float>& audio, int window)
{
    std::vector<double> result;
    for (int start = 0; start + window <= audio.getNumSamples(); start += window)
    {
        double sum = 0.0;
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const float* x = audio.getReadPointer(channel, start);
            for (int i = 0; i < window; ++i)
                sum += static_cast<double>(x[i]) * x[i];
        }
        // Power is averaged over window times channel count, so a full-scale sine on both channels
        // gives about -3 dBFS.
        result.push_back(toDb(std::sqrt(sum / (window * std::max(1, audio.getNumChannels())))));
    }
    return result;
}

bool allFinite(const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const float* x = audio.getReadPointer(channel);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite(x[i]))
                return false;
    }
    return true;
}
} // namespace measures
