#pragma once

#include <array>

// The band-limiting filter of the wavetable levels: a 301-tap windowed-sinc low-pass applied
// to one 2048-sample cycle as a circular filter. Its centre lies half a sample after tap 150,
// so every pass delays the cycle by half a sample; its gain at zero frequency is exactly 1.
//
// The cycle is filtered through FFTW (multiplication by the kernel's spectrum), which gives
// the circular convolution at a small fraction of the cost of summing 301 taps per sample.

// The 4-term Blackman-Harris window over the 301 taps, with single-precision coefficients.
// Built on first use.
const std::array<float, 301>& bandLimitingWindow();

// Filters one cycle: cutoff is a fraction of the Nyquist frequency, limited to 0.5. src and dst
// may be the same array. Any thread but the audio thread.
void envelopeLowPass(const float* src, float* dst, double cutoff);

// The cutoff of level l (1-9): 2^-(l - 0.5) of the Nyquist frequency.
double levelCutoff(int level);

// The highest harmonic of the cycle that level l keeps: its cutoff (at most 0.5) times 1024,
// rounded down (512, 362, 181, 90, 45, 22, 11, 5, 2 for levels 1-9; 1024 for level 0).
int levelBandEdge(int level);

// Levels 1-9 of one frame from its level 0 (frame points at level 0; the nine levels follow
// it, 2048 samples each). One forward transform serves all nine: level l is level 0 through
// the filters of levels 1..l in a row, with every harmonic above levelBandEdge(l) removed.
void bandLimitFrameLevels(float* frame);
