#pragma once

// Sums over blocks, run in the lanes of the active instruction set: the matrix's sums of its
// sources, the voices' mix of their slots, the band-limited corrections. Rendering thread.
namespace dsp
{
// out[i] = sources[0][i] x gains[0] + ... + sources[count-1][i] x gains[count-1]
//          + addend[i] (when addend is not null), held to -1..1 when clip is set.
// With no sources, out is addend, or 0. out may be addend, not a source.
void weightedSum(float* out, int n, const float* const* sources, const float* gains, int count, const float* addend, bool clip);

// dest[i] += source[i] x gain.
void addScaled(float* dest, const float* source, float gain, int n);

// dest[i] += source[i].
void add(float* dest, const float* source, int n);
} // namespace dsp
