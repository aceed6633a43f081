#pragma once

// One block of wavetable reads: what the oscillator hands to the lane kernels
// (WaveTableReadKernels.h), as plain data so the units built for wider instruction sets
// include nothing of the oscillator itself.
struct WaveTableRead
{
    // The chosen level of frame 0. The same level of frame f starts f × 20480 samples further
    // (WaveTable's layout), and every frame of the table must be there.
    const float* table = nullptr;
    const float* phases = nullptr; // n reading phases, 0..1
    float* out = nullptr;          // n samples, overwritten
    int n = 0;

    // A fixed position: firstFrame, blended towards secondFrame by weight (0: firstFrame alone).
    int firstFrame = 0;
    int secondFrame = 0;
    float weight = 0.0f;

    // A moving position: n positions in frames, held to 0..lastFrame; null for the fixed one.
    // blend: the frame below each position blended with the next by its fraction, otherwise
    // the frame below alone.
    const float* positions = nullptr;
    int lastFrame = 0;
    bool blend = false;
};

namespace wavetable
{
// Reads a block in the lanes of the active instruction set (dsp/simd/InstructionSet.h).
// Audio thread; allocates nothing.
void readBlock(const WaveTableRead& job);

// The wavetable position's two-stage smoother over a block (PositionSmoother.h), in the lanes
// of the active instruction set: targets[0..n) become the smoothed positions.
void smoothPositions(float* targets, int n, float& first, float& second, float c, float keep);

// The builds per instruction set; call them through readBlock and smoothPositions.
void readBlockSse2(const WaveTableRead& job);
void readBlockAvx2(const WaveTableRead& job);
void readBlockAvx512(const WaveTableRead& job);
void smoothPositionsSse2(float* targets, int n, float& first, float& second, float c, float keep);
void smoothPositionsAvx2(float* targets, int n, float& first, float& second, float c, float keep);
void smoothPositionsAvx512(float* targets, int n, float& first, float& second, float c, float keep);
} // namespace wavetable
