#pragma once

#include "oscillators/PhaseModulation.h"
#include "oscillators/SyncData.h"
#include "wavetables/WaveTableSlot.h"

#include <array>

// What a slot's parameters and matrix say about its wavetable for one block.
struct WaveTableControls
{
    float position = 0.0f;                    // "wt pos" with its aux modulation, 0..1
    const float* positionModulation = nullptr; // matrix offsets added to it per sample, or null
    PhaseModulation phaseModulation = PhaseModulation::Off;
    float phaseModAmount = 0.0f;                    // 0..1
    const float* phaseModAmountModulation = nullptr; // matrix offsets added to it per sample, or null
};

// Plays the table of one oscillator slot in a voice: reads the frame at the table position
// with linear interpolation between samples (and between neighbouring frames when the table
// asks for it), at the band-limited level that suits the played frequency; bends the reading
// phase by the chosen phase modulation; glides the position when its modulation stops;
// reports its cycle starts to a sync list.
//
// The table comes from a WaveTableSlot, acquired at the start of every block without waiting.
// Until the slot has a table the oscillator renders nothing (calculateBlock returns false) and
// its phase stands still.
class WaveTableOscillator
{
public:
    static constexpr int kBlockSize = 256;
    // Blocks in which the position still glides after its modulation stopped.
    static constexpr int kGlideBlocks = 256;
    // Steps are held to this many cycles per sample, as the classic oscillator's: beyond it
    // no waveform is defined, and a phase then wraps at most once per sample.
    static constexpr float kMaxIncrement = 0.5f;

    WaveTableOscillator();

    // The rate the voice renders at (four times the host rate); sets the position smoother.
    void setVoiceRate(double voiceRate);

    // Where the table comes from (null: nothing plays). A different source drops the table
    // held from the previous one; the next block acquires the new source's table.
    void setSource(const WaveTableSlot* source) noexcept;
    const WaveTableSlot* getSource() const noexcept { return source; }

    // Audio thread. Overwrites out[0..n) (n <= 256) and returns true, or returns false and
    // leaves out alone when there is no table. increment: cycles per sample; pitchModulation:
    // null or n values p, each multiplying its sample's step by 8^p; syncOut: null, or the
    // list that receives the cycle starts of this block (at most 48).
    bool calculateBlock(int n, float* out, float increment, const float* pitchModulation, SyncData* syncOut,
                        const WaveTableControls& controls);

    // Note start: the cycle restarts at phase 0 and the position smoother stands at the frame
    // played last, so the position does not glide in at the note start.
    void resetForNoteStart() noexcept;

    // The band-limited level (0-9) read for a frequency in Hz: 0 below 20 Hz, one more per
    // octave, 9 from 5120 Hz on.
    static int levelForFrequency(double hz) noexcept;
    // The coefficient of both position-smoother stages at a voice rate: the prewarped gain
    // of a 100 Hz one-pole.
    static float smoothingCoefficient(double voiceRate) noexcept;

    // --- state, for tests
    float getPhase() const noexcept { return phase; }
    int getLastFrame() const noexcept { return lastFrame; }
    int getGlideBlocks() const noexcept { return glideBlocks; }
    int getLastLevel() const noexcept { return lastLevel; }
    const SlotTable& getHeldTable() const noexcept { return held; }
    bool isInterpolatingFrames() const noexcept { return interpolateFrames; }
    // The smoothed position of the last sample that used the smoother, in frames.
    float getSmoothedPosition() const noexcept { return smoothB; }
    // Where the last sample of the last block read the table, 0..1 of its frames (with the
    // matrix and the glide); -1 before the oscillator has a table.
    float getPlayedPosition() const noexcept { return held.table != nullptr ? playedPosition : -1.0f; }

private:
    void takeNewTable(float position) noexcept;
    // Samples whose phases are formed together from the phase at their start.
    static constexpr int kPhaseRun = 8;
    void advancePhases(int n, float increment, const float* pitchModulation, SyncData* syncOut) noexcept;
    void shapePhases(int n, const WaveTableControls& controls) noexcept;

    const WaveTableSlot* source = nullptr;
    SlotTable held;
    bool interpolateFrames = false;

    double voiceRate = 4 * 44100.0;
    float smoothCoefficient;
    float smoothA = 0.0f;
    float smoothB = 0.0f;
    int glideBlocks = 0;
    int lastFrame = 0;
    int lastLevel = 0;
    float phase = 0.0f;
    float playedPosition = 0.0f;

    std::array<float, kBlockSize> steps {};
    std::array<float, kBlockSize> phases {};
    std::array<float, kBlockSize> amounts {};
    std::array<float, kBlockSize> positions {};
};
