#pragma once

#include "MinBlepDesign.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Process-wide correction tables, shared by every oscillator of every voice and instance.
// Row r holds the correction for an event r/256 of a sample before the sample that receives
// tap 0; tap m lands m samples later.
constexpr int kMinBlepRows = minblep::kPhases;
constexpr int kMinBlepTaps = 256;
constexpr int kMinBlepOverSampledLength = kMinBlepRows * kMinBlepTaps; // 65536
using MinBlepTable = std::array<std::array<float, kMinBlepTaps>, kMinBlepRows>;

// The band-limited unit step, from near 0 to exactly 1.
extern std::array<float, minblep::kRawLength> g_rawOverSampledminBlepSound;
// Step minus 1, faded to 0 over 256 samples; and the same de-interleaved by row.
extern std::array<float, kMinBlepOverSampledLength> g_overSampledMinBlepSound;
extern MinBlepTable g_minBlepSound;
// Running integral of the step residual, faded the same way: corrects a change of slope.
extern std::array<float, kMinBlepOverSampledLength> g_overSampledMinBlepSoftSound;
extern MinBlepTable g_minBlepSoundSoft;
extern std::atomic<bool> g_minBlepSoundInitiated;

// One oscillator's pool of pending band-limited corrections. The oscillator writes its naive
// waveform and registers every jump and every corner here; the owner then adds the pending
// corrections to each block with applyToBlock. Fixed-size: nothing allocates after construction.
class MinBlep
{
public:
    struct MinBlepState
    {
        int32_t position = 0; // taps already added; negative while the event lies -position samples ahead
        bool isStep = true; // step table (a jump) or slope table (a change of slope)
        bool active = false;
        float amplitude = 0.0f;
        int32_t row = 0; // sub-sample phase, 0..255
        float rowWeight = 0.0f; // weight of the next row
    };

    static constexpr int kNumSlots = 196;
    // A busy pool gives up its most advanced slot only once that has added this many taps.
    static constexpr int kStealThreshold = 129;
    static constexpr float kMaxSlopeAmplitude = 0.0025f;

    // Builds the tables on first use (see init), so it may throw like init.
    MinBlep();

    // Builds the process-wide tables unless built: from the embedded resource, else the cache
    // file, else by computation. Throws std::runtime_error("malformed data") on a bad resource
    // or cache file. Not for the audio thread.
    static void init();

    // Drops pending corrections; the tables stay (they do not depend on the rate). Safe on
    // the render thread.
    void onSampleRateOrOverSamplingChange();

    // An event fraction (0..1) of a sample before sample offset of the block being rendered.
    // amplitude: new value minus old value for a jump; the change of slope per sample / 256
    // for a corner. Dropped when every slot is busy and none has added 129 taps.
    void addDiscontinuity(int offset, float amplitude, float fraction, bool isStep);

    // Adds up to count further taps of one slot to out[0..count).
    static void addToBufferFromMinBlepState(MinBlepState& state, float* out, int count);

    // Adds every pending correction's share of the next n samples to out; events beyond the
    // block only move closer.
    void applyToBlock(float* out, int n);

    void clear();

    int getNumActive() const;
    const MinBlepState& getState(int index) const { return states[static_cast<std::size_t>(index)]; }

    // How many times the process has loaded the raw table (diagnostics and tests).
    static int getTableLoadCount();

private:
    std::array<MinBlepState, kNumSlots> states {};
    // One past the highest active slot: a block visits only the slots that may be active,
    // which with a few pending corrections is a handful instead of all 196.
    int activeEnd = 0;
};
