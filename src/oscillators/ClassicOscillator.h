#pragma once

#include "oscillators/MinBlep.h"
#include "oscillators/SineOscillator.h"
#include "oscillators/SyncData.h"

#include <atomic>

// Sine, triangle, saw and square (with pulse width) for one slot of one voice. Each loop
// writes the naive waveform and registers every jump and corner with the MinBlep; the owner
// adds the corrections afterwards. There is one loop per combination of fixed or per-sample
// increment and sync role, so the common case runs without per-sample branching.
// Increments are in cycles per oscillator sample and must lie in 0..0.5.
class ClassicOscillator
{
public:
    enum Shape : int
    {
        Sine = 0,
        Triangle = 1,
        Saw = 2,
        Square = 3,
    };
    static constexpr int kNumShapes = 4;

    // A triangle corner changes the slope by 8 x increment per sample; the slope table wants
    // that divided by 256, a little less than 1/32.
    static constexpr float kCornerScale = 0.0312f;

    explicit ClassicOscillator(MinBlep& minBlep);

    // Any thread; clamped to 0..3. Takes effect with the next block, without a phase reset.
    void setShape(int shape);
    int getShape() const { return shape.load(std::memory_order_relaxed); }
    // "sine", "triangle", "saw", "square"
    static const char* getShapeName(int shape);

    // The list that receives this oscillator's cycle starts in the sync-out loops, or null.
    void setSyncOutput(SyncData* list) { syncOut = list; }

    // Before each block: the width (0..1) and, or null, n values of which half is added to it.
    void setPulseWidth(float width, const float* modulation);
    // Before each fixed-rate block, so that the sine follows the block's increment.
    void requestSineRecompute() { sineRecompute = true; }

    // Note start at startPhase (cycles, 0..1; 1 starts every shape at a cycle start).
    // voiceIncrement seeds the sine's coefficients until the first block sets its own.
    void reset(double startPhase, float voiceIncrement);

    void runNoSyncLoop(int n, float* out, float increment);
    void runLoopWithTuneMod(int n, float* out, const float* increments);
    void runSyncOutLoop(int n, float* out, float increment);
    void runSyncOutLoopWithTuneMod(int n, float* out, const float* increments);
    // Restart at each point of the list; null or empty lists give the no-sync loop's output.
    void runSyncInLoop(int n, float* out, float increment, const SyncData* points);
    void runSyncInLoopWithTuneMod(int n, float* out, const float* increments, const SyncData* points);

    double getPhase() const { return phase; }

private:
    template <class Increments, bool ReportsSync>
    void renderSpan(int begin, int end, float* out, Increments increments);
    template <class Increments, bool ReportsSync>
    void sawSpan(int begin, int end, float* out, Increments increments);
    template <class Increments, bool ReportsSync>
    void triangleSpan(int begin, int end, float* out, Increments increments);
    template <class Increments, bool ReportsSync>
    void squareSpan(int begin, int end, float* out, Increments increments);
    template <class Increments, bool ReportsSync>
    void sineSpan(int begin, int end, float* out, Increments increments);

    template <class Increments>
    void renderWithSyncOut(int n, float* out, Increments increments);
    template <class Increments>
    void renderFollowing(int n, float* out, Increments increments, const SyncData& points);
    void restart(int i, float fraction, float increment, float* out);

    void reportCycleStart(int i, float fraction);
    void useFixedSineIncrement(float increment);

    std::atomic<int> shape { Saw };
    int blockShape = Saw; // the shape of the block being rendered
    MinBlep& minBlep;
    SyncData* syncOut = nullptr;

    double phase = 0.0; // 0 <= phase < 1 between samples
    bool triangleRising = true;
    bool pulseHigh = true;

    bool pulseWidthModulated = false;
    const float* pulseWidthMod = nullptr;
    float pulseWidth = 0.5f;

    SineOscillator<double> sine;
    double sineIncrement = 1.0 / 44100.0;
    bool sineRecompute = true;
    // The sine has no phase of its own; this one follows it to find its cycle starts.
    float sineSyncPhase = 0.0f;
    SyncData sineSyncOut;
};
