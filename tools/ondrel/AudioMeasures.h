#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What the preset sheet and the factory preset tests measure in a stereo render.
namespace measures
{
// The largest magnitude of any sample, in dBFS (-inf for silence).
double peakDb(const juce::AudioBuffer<float>& audio);

// Integrated loudness after ITU-R BS.1770: both channels K-weighted, mean square over 400 ms
// blocks overlapping by 300 ms, blocks below -70 LUFS and then those 10 LU below the mean of
// the rest left out. In LUFS; -inf when every block is gated.
double loudness(const juce::AudioBuffer<float>& audio, double sampleRate);

// The spectral centroid of the mono mix in Hz: the mean frequency, weighted by magnitude, of
// the spectra of 2048-sample Hann windows. 0 for silence.
double brightness(const juce::AudioBuffer<float>& audio, double sampleRate);

// The larger of the two channels' mean values, as a magnitude in dBFS.
double dcDb(const juce::AudioBuffer<float>& audio);

// The RMS of each window of that many samples over both channels, in dBFS.
std::vector<double> windowRmsDb(const juce::AudioBuffer<float>& audio, int window);

// Whether every sample is a finite number.
bool allFinite(const juce::AudioBuffer<float>& audio);
} // namespace measures
