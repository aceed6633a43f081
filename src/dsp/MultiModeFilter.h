#pragma once

#include "dsp/AcidDoseDiodeLadder.h"
#include "dsp/BasicTwoPole.h"
#include "dsp/FilterType.h"
#include "dsp/Synapse2Pole.h"
#include "dsp/TransistorLadder.h"
#include "dsp/VAStateVariableFilter.h"

#include <atomic>
#include <cmath>
#include <variant>

namespace dsp
{
// Overdrive staging around a model: the input is boosted by pre, the output scaled by post.
template <typename Sample>
struct DriveGains
{
    Sample pre = Sample(1.0f);
    Sample post = Sample(1.0f);
};

// d = drive 0..2. The diode ladder is driven half as hard and its make-up is exact; the others
// keep part of the boost, so drive also makes them louder.
template <typename Sample>
inline DriveGains<Sample> driveGains(Sample d, bool diodeLadder)
{
    const Sample pre = d * d * Sample(diodeLadder ? 3.0f : 6.0f) + Sample(1.0f);
    const Sample compensation = diodeLadder ? pre : Sample(0.5f) * (simd::sqrt(pre) + pre);
    return { pre, Sample(1.0f) / compensation };
}

// The state-variable types' output limiter: transparent for small signals, bounded by 1/0.075.
template <typename Sample>
inline Sample stateVariableSoftClip(Sample y)
{
    return y / (Sample(1.0f) + simd::abs(Sample(0.075f) * y));
}
} // namespace dsp

// One channel of a voice's filter: one of the filter models, chosen by type, with the overdrive
// gain staging around it. Runs at the voice rate, in place on blocks of up to 256 samples.
//
// The type may be set from any thread; the model is swapped at the start of the next block on
// the rendering thread, so a block never sees a half-changed filter. The models are small
// value types held in place, so swapping allocates nothing.
class MultiModeFilter
{
public:
    static constexpr int maxBlockSize = 256;

    MultiModeFilter() = default;

    // Out-of-range types are clamped to the menu.
    void setType(int newType);
    int getType() const { return type.load(std::memory_order_acquire); }

    // Rendering thread: replaces the model by a silent one of the current type.
    void switchType();
    // Rendering thread: silences the current model without changing it.
    void clearState();
    // Any thread: rebuild the model for the current type before the next block.
    void onSampleRateChange() { typeChanged.store(true, std::memory_order_release); }

    // In place on buf[0..n-1]; c = cutoff as a fraction of the Nyquist frequency of the voice
    // rate, r = resonance 0..1, d = drive 0..2.
    void filterStaticBlockInternal(float* buf, int n, float c, float r, float d);
    void filterBlockInternal(float* buf, int n, const float* c, float r, float d);
    void filterBlockInternalFullMod(float* buf, int n, const float* c, const float* r, float d);
    void filterBlockInternalFullModWithDrive(float* buf, int n, const float* c, const float* r, const float* d);

    // For running many filters side by side (dsp/FilterLanes.h), which do the per-sample work
    // of the block operations above on the state copied out of here and back.
    // Rendering thread: applies a pending type change and returns the type this block runs.
    int startBlock();
    // Rendering thread: the type the current model was made for.
    int getActiveType() const { return activeType; }
    // The current model's state in the order of its visitState; returns how many values.
    static constexpr int maxStateSize = 5;
    int readState(float* values);
    void writeState(const float* values);

private:
    using Model = std::variant<std::monostate, TransistorLadder<float>, Synapse2Pole<float>, AcidDoseDiodeLadder<float>,
                               VAStateVariableFilter<float>, BasicTwoPole<float>>;

    // True when the block should go through a model.
    bool beginBlock(float* buf, int n);
    template <typename Controls>
    void runModel(float* buf, int n, const Controls& controls);
    void applyFixedDrive(float* buf, int n, float d, bool post) const;
    void finishBlock(float* buf, int n) const;

    Model model;
    int activeType = filter::Off;
    std::atomic<int> type { filter::TransistorLadderLowPass };
    std::atomic<bool> typeChanged { true };
};
