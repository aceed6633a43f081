/*
 * Renders sine, triangle, saw and square blocks as naive waveforms and registers every jump and
 * slope corner with the shared MinBlep pool. Each public loop reads the atomic shape once into
 * blockShape and wraps the increments in FixedIncrement or SampleIncrements. renderSpan then
 * dispatches to a per-shape kernel that is compiled for that increment kind and for whether it
 * reports cycle starts. The phase, triangleRising and pulseHigh carry over from block to block.
 * The sine keeps its own rotation state, and sineRecompute marks when a fixed-rate block must set
 * its coefficients again. In sync-out loops, cycle starts go to syncOut, with the sine's passing
 * through sineSyncOut first; sync-in loops render the spans between sync points and restart the
 * cycle at each point.
 */
#include "oscillators/ClassicOscillator.h"

#include "oscillators/PhaseAccumulator.h"

#include <algorithm>
#include <cmath>

namespace
{
// Lets every kernel read increments[i] whatever the source; perSample is known at compile time, so
// fixed blocks take the scalar ramp path and skip per-sample sine coefficients.
struct FixedIncrement
{
    static constexpr bool perSample = false;
    float value;
    float operator[](int) const { return value; }
};

// Increments from tune modulation; values needs an entry for every index rendered.
struct SampleIncrements
{
    static constexpr bool perSample = true;
    const float* values;
    float operator[](int i) const { return values[i]; }
};

constexpr double pi = 3.14159265358979323846;

// One subtraction is enough for restart's phases, which stay below 1.5 because phase is below 1
// and increments are at most 0.5.
double wrapOnce(double phase)
{
    return phase >= 1.0 ? phase - 1.0 : phase;
}

// The naive triangle at a phase, rising from -1 over the first half.
double triangleAt(double phase)
{
    return phase < 0.5 ? 4.0 * phase - 1.0 : -4.0 * (phase - 0.5) + 1.0;
}

// Null and empty lists both mean no sync input, so the sync-in loops fall back to the plain loops.
bool hasPoints(const SyncData* points)
{
    return points != nullptr && !points->isEmpty();
}
} // namespace

ClassicOscillator::ClassicOscillator(MinBlep& pool)
    : minBlep(pool)
{
}

void ClassicOscillator::setShape(int newShape)
{
    // Out-of-range values clamp, so 7 gives Square and -1 gives Sine; relaxed order suffices
    // because each loop reads the shape only once per block.
    shape.store(std::clamp(newShape, 0, kNumShapes - 1), std::memory_order_relaxed);
}

const char* ClassicOscillator::getShapeName(int shapeIndex)
{
    static constexpr const char* names[kNumShapes] { "sine", "triangle", "saw", "square" };
    // Clamped like setShape, so any index yields one of the four names.
    return names[std::clamp(shapeIndex, 0, kNumShapes - 1)];
}

void ClassicOscillator::setPulseWidth(float width, const float* modulation)
{
    pulseWidth = width;
    // Only the pointer is kept, and squareSpan reads modulation[i] on each sample, so the values
    // must stay valid through the block.
    pulseWidthMod = modulation;
    pulseWidthModulated = modulation != nullptr;
}

void ClassicOscillator::reset(double startPhase, float voiceIncrement)
{
    phase = startPhase;
    triangleRising = true;
    pulseHigh = true;
    // Only the fractional part is kept, so a startPhase of 1.0 starts the sine's cycle tracker at
    // 0.
    sineSyncPhase = static_cast<float>(startPhase - std::floor(startPhase));

    switch (getShape())
    {
        case Sine:
            sineIncrement = voiceIncrement;
            sine.setIncrement(sineIncrement);
            sine.setPhase(startPhase);
            break;
        case Triangle:
            // A quarter cycle on, the triangle starts at 0 like the sine.
            phase = startPhase + 0.25;
            // For startPhase 0 the phase becomes 0.25, rising; 0.3 becomes 0.55, on the falling
            // half; 0.8 becomes 1.05 and wraps to 0.05, rising.
            if (phase >= 1.0)
                phase -= 1.0;
            else if (phase >= 0.5)
                triangleRising = false;
            break;
        case Square:
            // Start phases from 0.5 on begin on the low half.
            if (startPhase >= 0.5)
                pulseHigh = false;
            break;
        default:
            break;
    }
}

void ClassicOscillator::reportCycleStart(int i, float fraction)
{
    if (syncOut != nullptr)
        syncOut->add(i, fraction);
}

void ClassicOscillator::useFixedSineIncrement(float increment)
{
    // Without the flag, a fixed-rate block keeps the coefficients already set;
    // requestSineRecompute and every loop that overwrote them per sample raise it.
    if (!sineRecompute)
        return;
    sineRecompute = false;
    sineIncrement = increment;
    sine.setIncrement(sineIncrement);
}

// --- per-shape kernels -----------------------------------------------------------------------

template <class Increments, bool ReportsSync>
void ClassicOscillator::sawSpan(int begin, int end, float* out, Increments increments)
{
    double p = phase;
    // One sample; true when the saw wrapped on it.
    const auto step = [&](int i) {
        const float inc = increments[i];
        const bool wrapped = osc::advancePhase(p, static_cast<double>(inc));
        if (wrapped)
        {
            // After the wrap, p holds the overshoot past 1, so p / inc is the part of the sample
            // since the wrap: with inc 0.1, 0.95 goes to 1.05, wraps to 0.05, and the fraction is
            // 0.5.
            const float fraction = static_cast<float>(p / inc);
            // The saw drops from +1 to -1 at the wrap.
            minBlep.addDiscontinuity(i, -2.0f, fraction, true);
            if constexpr (ReportsSync)
                reportCycleStart(i, fraction);
        }
        out[i] = static_cast<float>(2.0 * p - 1.0);
        return wrapped;
    };

    // Between wraps the saw is a ramp, written a batch of samples at a time; each wrap is
    // stepped through one sample at a time.
    for (int i = begin; i < end;)
    {
        if constexpr (Increments::perSample)
            i = osc::sawRampUntilWrap(p, increments.values, out, i, end);
        else
            i = osc::sawRampUntilWrap(p, static_cast<double>(increments[i]), out, i, end);
        // Steps one sample at a time until a sample wraps and its correction is registered; then
        // the outer loop goes back to the ramp.
        while (i < end && !step(i++))
        {
        }
    }
    phase = p;
}

template <class Increments, bool ReportsSync>
void ClassicOscillator::triangleSpan(int begin, int end, float* out, Increments increments)
{
    double p = phase;
    bool rising = triangleRising;
    for (int i = begin; i < end; ++i)
    {
        const float inc = increments[i];
        p += inc;
        // Rising means p was below 0.5, and increments are at most 0.5, so p stays below 1: the
        // peak corner and the wrap never fall on the same sample.
        if (rising && p >= 0.5)
        {
            rising = false;
            // The slope turns from rising to falling, a change of 8 x inc per sample, scaled by
            // kCornerScale; (p - 0.5) / inc places the corner within the sample.
            minBlep.addDiscontinuity(i, -kCornerScale * inc, static_cast<float>((p - 0.5) / inc), false);
        }
        if (p >= 1.0)
        {
            rising = true;
            p -= 1.0;
            const float fraction = static_cast<float>(p / inc);
            // Opposite sign: at the trough the slope turns back up.
            minBlep.addDiscontinuity(i, kCornerScale * inc, fraction, false);
            if constexpr (ReportsSync)
                reportCycleStart(i, fraction);
        }
        // The rising flag, not p, picks the segment; otherwise it is the same formula as
        // triangleAt.
        out[i] = static_cast<float>(rising ? 4.0 * p - 1.0 : -4.0 * (p - 0.5) + 1.0);
    }
    phase = p;
    triangleRising = rising;
}

template <class Increments, bool ReportsSync>
void ClassicOscillator::squareSpan(int begin, int end, float* out, Increments increments)
{
    double p = phase;
    bool high = pulseHigh;
    const float* widthMod = pulseWidthModulated ? pulseWidthMod : nullptr;
    for (int i = begin; i < end; ++i)
    {
        // Half the modulation is added before clamping: width 0.5 with modulation 0.4 gives 0.7,
        // and with 1.2 gives 1.
        const float width = widthMod == nullptr ? pulseWidth : std::clamp(pulseWidth + 0.5f * widthMod[i], 0.0f, 1.0f);
        const float inc = increments[i];
        p += inc;
        // The square falls from +1 to -1 once per cycle, when the phase passes the width; the wrap
        // below brings it back high.
        if (high && p >= width)
        {
            high = false;
            minBlep.addDiscontinuity(i, -2.0f, static_cast<float>((p - width) / inc), true);
        }
        else if (p >= 1.0)
        {
            high = true;
            p -= 1.0;
            const float fraction = static_cast<float>(p / inc);
            minBlep.addDiscontinuity(i, 2.0f, fraction, true);
            if constexpr (ReportsSync)
                reportCycleStart(i, fraction);
        }
        out[i] = high ? 1.0f : -1.0f;
    }
    phase = p;
    pulseHigh = high;
}

template <class Increments, bool ReportsSync>
void ClassicOscillator::sineSpan(int begin, int end, float* out, Increments increments)
{
    for (int i = begin; i < end; ++i)
    {
        const float inc = increments[i];
        if constexpr (Increments::perSample)
            sine.setHalfStepTangent(dsp::rationalTangent(pi * inc));
        out[i] = static_cast<float>(sine.next());

        // This phase advances even when no starts are reported, so it stays in step with the sine
        // for later sync-out blocks.
        sineSyncPhase += inc;
        if (sineSyncPhase >= 1.0f)
        {
            sineSyncPhase -= 1.0f;
            if constexpr (ReportsSync)
                sineSyncOut.add(i, sineSyncPhase / inc);
        }
    }
}

template <class Increments, bool ReportsSync>
void ClassicOscillator::renderSpan(int begin, int end, float* out, Increments increments)
{
    switch (blockShape)
    {
        case Sine: sineSpan<Increments, ReportsSync>(begin, end, out, increments); break;
        case Triangle: triangleSpan<Increments, ReportsSync>(begin, end, out, increments); break;
        case Square: squareSpan<Increments, ReportsSync>(begin, end, out, increments); break;
        // Saw and any other value take the saw kernel.
        default: sawSpan<Increments, ReportsSync>(begin, end, out, increments); break;
    }
}

// --- sync --------------------------------------------------------------------------------------

template <class Increments>
void ClassicOscillator::renderWithSyncOut(int n, float* out, Increments increments)
{
    // Emptied first so that only this block's sine starts are merged.
    sineSyncOut.clear();
    // The other shapes report straight to syncOut through reportCycleStart.
    renderSpan<Increments, true>(0, n, out, increments);
    // The sine's starts come from a separate accumulator, so they are merged in order.
    if (blockShape == Sine && syncOut != nullptr)
        syncOut->addSyncsFrom(sineSyncOut);
}

template <class Increments>
void ClassicOscillator::renderFollowing(int n, float* out, Increments increments, const SyncData& points)
{
    // First sample not yet written.
    int cursor = 0;
    for (const SyncData::SyncPoint& point : points)
    {
        // One restart per sample: a second point on a sample already restarted is skipped.
        if (point.sampleIndex < cursor || point.sampleIndex >= n)
            continue;
        renderSpan<Increments, false>(cursor, point.sampleIndex, out, increments);
        // restart writes out[i] itself, so the next span begins one sample later; a following
        // oscillator reports no cycle starts.
        restart(point.sampleIndex, point.fraction, increments[point.sampleIndex], out);
        cursor = point.sampleIndex + 1;
    }
    // Renders the tail after the last point: with points at 3, 3 and 7 and n of 8, the spans are
    // 0..3, 4..7 and an empty 8..8, with restarts at 3 and 7.
    renderSpan<Increments, false>(cursor, n, out, increments);
}

// The cycle restarts fraction of a sample before sample i. A jump is measured between the
// waveform just before and just after that instant, the old one having run on for the rest
// of the previous sample.
void ClassicOscillator::restart(int i, float fraction, float inc, float* out)
{
    // newPhase is how far the new cycle has run by sample i, and phaseAtRestart is how far the old
    // cycle had got at the restart: with phase 0.7, inc 0.1 and fraction 0.25 they are 0.025 and
    // 0.775.
    const double newPhase = static_cast<double>(fraction) * inc;
    const double phaseAtRestart = phase + (1.0 - fraction) * inc;

    switch (blockShape)
    {
        case Saw:
            // Should the saw have wrapped on the way, its own -2 and the restart's jump make
            // one step of -2 x the unwrapped phase, within the same sample.
            minBlep.addDiscontinuity(i, static_cast<float>(-2.0 * phaseAtRestart), fraction, true);
            phase = newPhase;
            out[i] = static_cast<float>(2.0 * phase - 1.0);
            break;
        case Triangle:
            // The restarted triangle begins at -1 (phase 0, rising), so the step is -1 minus the
            // old value; wrapOnce covers an old phase that passed 1 in this sample.
            minBlep.addDiscontinuity(i, static_cast<float>(-1.0 - triangleAt(wrapOnce(phaseAtRestart))), fraction, true);
            // A falling triangle turns to rising here. Unregistered, this corner leaves the
            // falling corners unmatched, and each leaves a 256-sample offset behind: at high
            // sync rates they pile up far past full scale.
            if (!triangleRising)
                minBlep.addDiscontinuity(i, kCornerScale * inc, fraction, false);
            phase = newPhase;
            triangleRising = true;
            // After a sync the triangle starts from its trough, not from 0 as after reset.
            out[i] = static_cast<float>(4.0 * phase - 1.0);
            break;
        case Square:
            phase = newPhase;
            // A high square already has the restart's value, so only a low one steps up by 2.
            if (!pulseHigh)
                minBlep.addDiscontinuity(i, 2.0f, fraction, true);
            pulseHigh = true;
            out[i] = 1.0f;
            break;
        default:
            // The amplitude is the new value minus the old, so the restarted sine is taken to
            // start from 0.
            minBlep.addDiscontinuity(i, static_cast<float>(-sine.getY()), fraction, true);
            sine.setHalfStepTangent(dsp::rationalTangent(pi * inc));
            sine.setState(1.0, 0.0);
            out[i] = static_cast<float>(sine.next());
            // The cycle tracker restarts with the sine, so its next start is counted from this
            // restart.
            sineSyncPhase = static_cast<float>(newPhase);
            break;
    }
}

// --- the loops ---------------------------------------------------------------------------------

void ClassicOscillator::runNoSyncLoop(int n, float* out, float increment)
{
    // Read once, so a setShape from another thread changes the shape only between blocks.
    blockShape = getShape();
    if (blockShape == Sine)
        useFixedSineIncrement(increment);
    renderSpan<FixedIncrement, false>(0, n, out, FixedIncrement { increment });
}

void ClassicOscillator::runLoopWithTuneMod(int n, float* out, const float* increments)
{
    blockShape = getShape();
    renderSpan<SampleIncrements, false>(0, n, out, SampleIncrements { increments });
    // The per-sample tangents replaced the fixed coefficients, so the next fixed-rate block must
    // set them again.
    sineRecompute = true;
}

void ClassicOscillator::runSyncOutLoop(int n, float* out, float increment)
{
    blockShape = getShape();
    if (blockShape == Sine)
        useFixedSineIncrement(increment);
    renderWithSyncOut(n, out, FixedIncrement { increment });
}

void ClassicOscillator::runSyncOutLoopWithTuneMod(int n, float* out, const float* increments)
{
    blockShape = getShape();
    renderWithSyncOut(n, out, SampleIncrements { increments });
    sineRecompute = true;
}

void ClassicOscillator::runSyncInLoop(int n, float* out, float increment, const SyncData* points)
{
    if (!hasPoints(points))
    {
        runNoSyncLoop(n, out, increment);
        return;
    }
    blockShape = getShape();
    // Restarts reshape the sine's coefficients, so the block keeps to the per-sample formula;
    // with a fixed increment it gives the same coefficients on every sample.
    if (blockShape == Sine)
        sine.setHalfStepTangent(dsp::rationalTangent(pi * increment));
    renderFollowing(n, out, FixedIncrement { increment }, *points);
    // As after tune modulation, the next fixed-rate block sets the sine's coefficients again.
    sineRecompute = true;
}

void ClassicOscillator::runSyncInLoopWithTuneMod(int n, float* out, const float* increments, const SyncData* points)
{
    if (!hasPoints(points))
    {
        runLoopWithTuneMod(n, out, increments);
        return;
    }
    blockShape = getShape();
    renderFollowing(n, out, SampleIncrements { increments }, *points);
    sineRecompute = true;
}
