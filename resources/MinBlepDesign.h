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

// The integrated minimum-phase Blackman-Harris windowed sinc, kRawLength points at kPhases
// points per oscillator sample, normalised so that the last point is exactly 1.
std::vector<float> computeRawStepTable();
} // namespace minblep
