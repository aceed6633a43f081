#pragma once

#include <vector>

// Spectral measurements for tests, on FFTW.
namespace testsupport
{
// |DFT| of x zero-padded to fftSize (>= x.size()), bins 0..fftSize/2. No window.
std::vector<double> magnitudeSpectrum(const std::vector<double>& x, int fftSize);

// Amplitude spectrum after a 7-term Blackman-Harris window (sidelobes near -180 dB), scaled
// so that a sine of amplitude A centred on a bin reads A. Bins 0..n/2 for n samples.
std::vector<double> windowedAmplitudeSpectrum(const std::vector<float>& x);

// The amplitude-weighted mean frequency of x's spectrum (above DC): how bright it sounds.
double spectralCentroidHz(const std::vector<float>& x, double sampleRate);

// The processor's way from the oversampled rate to the host rate: an order-4 Butterworth
// low-pass at 20 kHz, then the mean of every four samples.
std::vector<float> decimateLikeTheProcessor(std::vector<float> oversampled, double oversampledRate);

// The frequency of the strongest spectral line above DC, refined between bins by a parabola
// through the peak's log magnitudes.
double peakFrequencyHz(const std::vector<float>& x, double sampleRate);

// One tone of a signal that may hold others: the amplitude of x at frequencyHz, through the
// same window and scaling as windowedAmplitudeSpectrum but at any frequency, not only a bin's.
double toneAmplitude(const std::vector<float>& x, double sampleRate, double frequencyHz);

// The frequency of the strongest tone between lowHz and highHz, found to a small fraction of
// a cent: the window's main lobe peaks at the tone's frequency, and tones elsewhere leak
// nothing measurable into it through the window's -180 dB sidelobes. The band should hold
// one tone, at least a few bins of x from either edge.
double toneFrequencyHz(const std::vector<float>& x, double sampleRate, double lowHz, double highHz);

struct NonHarmonicPeak
{
    double fundamentalAmplitude = 0.0;
    double levelDb = 0.0; // strongest component off the harmonic series, relative to the fundamental
    double frequencyHz = 0.0;
};

// The strongest component between lowHz and highHz that is not within a few bins of a
// multiple of fundamentalHz.
NonHarmonicPeak strongestNonHarmonic(const std::vector<float>& x, double sampleRate, double fundamentalHz, double lowHz, double highHz);
} // namespace testsupport
