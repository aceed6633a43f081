#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

class ParameterHandler;

// Attack–hold–decay–sustain–release generator of one voice, rendered a block at a time at
// the oversampled rate. A master voice and its unison slaves share one instance.
//
// Threads and the lock. Note events, parameter reads and rendering come from the voice on
// the render thread; other threads (the editor, a sample-rate change) may also call in.
// Every operation runs under the envelope's lock, but the render thread only ever tries it:
// - a note event that finds the lock taken is queued and carried out, in order, by the next
//   operation on the render thread that gets the lock, so a note-off is late, never lost;
// - a block that finds the lock taken repeats the current level without advancing.
// Any other thread waits for the lock, which the render holds only for one short block.
// The stage, current level and release rate are atomics, so the queries below are
// well-defined from any thread without the lock.
class AHDSREnvelope
{
public:
    enum class Stage : int32_t
    {
        off = 0,
        attack = 1,
        hold = 2,
        decay = 3,
        sustain = 4,
        release = 5,
    };

    static constexpr int maxBlockSize = 256;

    // Reads the parameters of envelope k (0 = the amplitude envelope) from the store.
    // rate: the voice rate (four times the host rate) the stages are timed at.
    AHDSREnvelope(const ParameterHandler& parameters, int envelopeIndex, double rate);
    // Takes effect at the next parameter read or release.
    void setVoiceRate(double rate);

    AHDSREnvelope(const AHDSREnvelope&) = delete;
    AHDSREnvelope& operator=(const AHDSREnvelope&) = delete;

    // Re-reads attack, hold, decay, sustain, release and curvyness (effective values).
    void updateFromParams();
    // A fresh note: attack from 0, parameters re-read.
    void reset();
    // A legato note while releasing: back into the attack at the level the release has
    // reached, so that the level continues without a step. Otherwise nothing.
    void reAttackIfReleasing();
    // Note-off. Starts the release from the current level; when already releasing, speeds
    // the release up (envelope_curve::acceleratedReleaseRate). A caller that speeds it up
    // itself through setReleaseRate must not also call release() on a releasing envelope.
    void release();
    // Silence at once.
    void forceOff();

    double getReleaseRate() const { return releaseRate.load(std::memory_order_relaxed); }
    void setReleaseRate(double rate);

    // Renders n samples (clamped to 0..256) into the prepared buffer.
    void prepareSamples(int n);
    void multiplyEnvelopeToBuffer(float* buffer, int n);
    void setEnvelopeToBuffer(float* buffer, int n);
    // The last prepared block; valid for the n samples of the last prepareSamples.
    const float* getPreparedSamples() const { return samples.data(); }

    bool isActive() const { return getStage() != Stage::off; }
    bool isReleasing() const { return getStage() == Stage::release; }
    Stage getStage() const { return stage.load(std::memory_order_relaxed); }
    // The last output level; during the release, the level the release started from.
    float getCurrentValue() const { return currentValue.load(std::memory_order_relaxed); }
    float getLastReleaseValue() const { return lastReleaseValue.load(std::memory_order_relaxed); }
    int getParameterBase() const { return parameterBase; }

    // Lets a caller group several operations; it is recursive, so the operations may be
    // called while holding it. The render thread must only try it (juce::ScopedTryLock).
    juce::CriticalSection& getLock() { return lock; }

private:
    enum class RequestKind : uint8_t
    {
        updateFromParams,
        reset,
        reAttack,
        release,
        forceOff,
        setReleaseRate,
    };

    struct Request
    {
        RequestKind kind = RequestKind::reset;
        double value = 0.0;
    };

    // Note events the render thread could not carry out because another thread held the
    // lock. Only the render thread touches it, so it needs no synchronisation of its own.
    class DeferredRequests
    {
    public:
        void push(Request request);
        bool isEmpty() const { return count == 0; }
        const Request* begin() const { return requests.data(); }
        const Request* end() const { return requests.data() + count; }
        void clear() { count = 0; }

    private:
        std::array<Request, 8> requests {};
        int count = 0;
    };

    void perform(Request request);
    void apply(Request request);
    void applyDeferred();
    void readParameters();
    void render(int n);
    void fillHeld(int n);

    const ParameterHandler& parameters;
    const int parameterBase;

    std::array<float, maxBlockSize> samples {};
    std::atomic<Stage> stage { Stage::off };
    // Stage progress and rates in double: summed over a stage of up to eight seconds at the
    // oversampled rate, float rounding would move a stage end by hundreds of samples.
    double progress = 0.0;
    double sustainLevel = 0.0;
    double attackRate = 1.0;
    double holdRate = 1.0;
    double decayRate = 1.0;
    std::atomic<double> releaseRate { 1.0 };
    std::atomic<int> voiceRate { 176400 };
    double curvyness = 0.0;
    std::atomic<float> currentValue { 0.0f };
    std::atomic<float> lastReleaseValue { 0.0f };

    juce::CriticalSection lock;
    DeferredRequests deferred;
};
