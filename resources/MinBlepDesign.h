#pragma once

#include <vector>

// The band-limited step that every oscillator correction is cut from. The same computation
// runs at build time (to embed the table) and at run time when the embedded copy is missing.
namespace minblep
{
constexpr int kZeroCrossings = 32; // of the prototype sinc, on each side of its centre
constexpr int kOversampling = 4; // oscillator samples between the sinc's zero crossings
constexpr int kPhases = 256; // table points per oscillator sample
constexpr int kRawLength = 2 * kZeroCrossings * kOversampling * kPhases + 1; // 65537

// Length of the DFTs that turn the windowed sinc into its minimum-phase counterpart. A DFT
// as long as the sinc itself aliases the cepstrum: the result then meets its magnitude
// only at the DFT's own bins, and between them the stopband rises to about -57 dB. On a
// grid sixteen times longer the whole stopband stays below -110 dB.
constexpr int kCepstrumLength = 16 * (kRawLength - 1);

// The integrated minimum-phase Blackman-Harris windowed sinc, kRawLength points at kPhases
// points per oscillator sample, normalised so that the last point is exactly 1. dftLength
// (at least kRawLength) is the length of the cepstral DFTs; the sinc is zero-padded to it.
std::vector<float> computeRawStepTable(int dftLength = kCepstrumLength);
} // namespace minblep
