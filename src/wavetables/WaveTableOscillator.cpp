#include "wavetables/WaveTableOscillator.h"

#include "dsp/FastExp2.h"
#include "dsp/RationalTangent.h"
#include "dsp/simd/Lanes.h"
#include "oscillators/PhaseAccumulator.h"
#include "wavetables/PositionSmoother.h"
#include "wavetables/WaveTableReading.h"

#include <algorithm>
#include <cmath>

namespace
{
// NaN settles at 0 as well.
float clampIncrement(float increment)
{
    return increment > 0.0f ? std::min(increment, WaveTableOscillator::kMaxIncrement) : 0.0f;
}

float clampUnit(float value)
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}
} // namespace

WaveTableOscillator::WaveTableOscillator() : smoothCoefficient(smoothingCoefficient(voiceRate)) {}

void WaveTableOscillator::setVoiceRate(double rate)
{
    if (rate > 0.0 && std::isfinite(rate))
    {
        voiceRate = rate;
        smoothCoefficient = smoothingCoefficient(rate);
    }
}

float WaveTableOscillator::smoothingCoefficient(double rate) noexcept
{
    const double fractionOfNyquist = 100.0 / (rate / 2.0);
    constexpr double halfPi = 1.57079632679489661923;
    return static_cast<float>(dsp::rationalTangent(std::min(fractionOfNyquist, 0.999) * halfPi));
}

int WaveTableOscillator::levelForFrequency(double hz) noexcept
{
    // Each level halves the bandwidth of the one before: one level per octave from 20 Hz.
    int level = 0;
    for (double limit = 20.0; level < 9 && std::floor(hz) >= limit; limit *= 2.0)
        ++level;
    return level;
}

void WaveTableOscillator::setSource(const WaveTableSlot* newSource) noexcept
{
    if (newSource == source)
        return;
    source = newSource;
    // The slot that handed the table out still owns it, so letting go here frees nothing.
    held = SlotTable {};
}

void WaveTableOscillator::resetForNoteStart() noexcept
{
    phase = 0.0f;
    smoothA = smoothB = static_cast<float>(lastFrame);
}

void WaveTableOscillator::takeNewTable(float position) noexcept
{
    const int frames = held.table->getFrames();
    interpolateFrames = held.interpolateFrames && frames > 1;
    // A new table starts at its own position, without a glide from the old one.
    lastFrame = std::clamp(static_cast<int>(static_cast<float>(frames - 1) * clampUnit(position)), 0, frames - 1);
    smoothA = smoothB = static_cast<float>(lastFrame);
}

// The phase's chain from one sample to the next would be an addition per sample. Instead each
// run of kPhaseRun samples takes the phase at its start plus the running sums of its steps (sums
// that stay off the chain), so the chain is one addition per run. A run in which the phase
// reaches 1 steps sample by sample as before, so cycle starts, and the sync positions taken
// from them, fall where they fell. The phases differ from one addition per sample only by
// rounding, a few parts in 10^7 of a cycle.
void WaveTableOscillator::advancePhases(int n, float increment, const float* pitchModulation, SyncData* syncOut) noexcept
{
    using Batch = dsp::simd::Floats<dsp::simd::Sse2>;
    constexpr int lanes = static_cast<int>(Batch::size);
    static_assert(kPhaseRun % lanes == 0);

    const float fixedStep = clampIncrement(increment);
    const float* perSample = nullptr;
    if (pitchModulation != nullptr)
    {
        dsp::scaledIncrements(steps.data(), n, increment, pitchModulation, nullptr, nullptr, kMaxIncrement);
        perSample = steps.data();
    }
    alignas(16) std::array<float, kPhaseRun> sums {};
    if (perSample == nullptr)
        for (int k = 0; k < kPhaseRun; ++k)
            sums[static_cast<size_t>(k)] = static_cast<float>(k + 1) * fixedStep;

    float p = phase;
    const auto stepOne = [&](int j) {
        const float step = perSample != nullptr ? perSample[j] : fixedStep;
        if (osc::advancePhase(p, step) && syncOut != nullptr)
            syncOut->add(j, p / step);
        phases[static_cast<size_t>(j)] = p;
    };
    int j = 0;
    for (; j + kPhaseRun <= n; j += kPhaseRun)
    {
        if (perSample != nullptr)
        {
            float sum = 0.0f;
            for (int k = 0; k < kPhaseRun; ++k)
                sums[static_cast<size_t>(k)] = sum += perSample[j + k];
        }
        const float runLength = sums[kPhaseRun - 1];
        if (p + runLength < 1.0f)
        {
            const Batch start(p);
            for (int k = 0; k < kPhaseRun; k += lanes)
                (start + Batch::load_aligned(sums.data() + k)).store_unaligned(phases.data() + j + k);
            p += runLength;
        }
        else
        {
            for (int k = 0; k < kPhaseRun; ++k)
                stepOne(j + k);
        }
    }
    for (; j < n; ++j)
        stepOne(j);
    phase = p;
}

void WaveTableOscillator::shapePhases(int n, const WaveTableControls& controls) noexcept
{
    if (controls.phaseModulation == PhaseModulation::Off)
        return;
    const float amount = clampUnit(controls.phaseModAmount);
    const float* perSample = nullptr;
    if (controls.phaseModAmountModulation != nullptr)
    {
        for (int j = 0; j < n; ++j)
            amounts[static_cast<size_t>(j)] = clampUnit(amount + controls.phaseModAmountModulation[j]);
        perSample = amounts.data();
    }
    addPhaseMod(phases.data(), n, amount, controls.phaseModulation, perSample);
}

bool WaveTableOscillator::calculateBlock(int n, float* out, float increment, const float* pitchModulation, SyncData* syncOut,
                                         const WaveTableControls& controls)
{
    n = std::clamp(n, 0, kBlockSize);
    if (source != nullptr && source->acquire(held) && held.table != nullptr)
        takeNewTable(controls.position);
    const WaveTable* table = held.table.get();
    if (table == nullptr)
        return false;

    const int frames = table->getFrames();
    const auto last = static_cast<float>(frames - 1);
    const float position = clampUnit(controls.position);
    const float fixedPosition = last * position;
    const bool modulated = controls.positionModulation != nullptr && frames > 1;
    if (modulated)
        glideBlocks = kGlideBlocks;

    lastLevel = levelForFrequency(voiceRate * static_cast<double>(increment));
    advancePhases(n, increment, pitchModulation, syncOut);
    shapePhases(n, controls);

    WaveTableRead job;
    job.table = table->level(0, lastLevel);
    job.phases = phases.data();
    job.out = out;
    job.n = n;
    job.lastFrame = frames - 1;
    job.blend = interpolateFrames;

    if (modulated || glideBlocks > 1)
    {
        // The states stay local: as members, the chain from one sample to the next would run
        // through memory.
        float first = smoothA, second = smoothB;
        // keep + c is exactly 1, so that a stage at its target stays there (to within rounding
        // in the lanes of smoothPositions).
        const float keep = 1.0f - smoothCoefficient;
        const float c = 1.0f - keep;
        if (modulated)
        {
            for (int j = 0; j < n; ++j)
                positions[static_cast<size_t>(j)] = clampUnit(position + controls.positionModulation[j]) * last;
        }
        else
        {
            // The modulation stopped: glide to the fixed position instead of jumping there.
            --glideBlocks;
            std::fill_n(positions.begin(), n, fixedPosition);
        }
        wavetable::smoothPositions(positions.data(), n, first, second, c, keep);
        smoothA = first;
        smoothB = second;
        job.positions = positions.data();
        if (n > 0)
        {
            lastFrame = std::clamp(static_cast<int>(std::lround(positions[static_cast<size_t>(n - 1)])), 0, frames - 1);
            playedPosition = clampUnit(positions[static_cast<size_t>(n - 1)] / last);
        }
    }
    else
    {
        const int below = std::min(static_cast<int>(fixedPosition), frames - 1);
        job.firstFrame = below;
        playedPosition = position;
        if (interpolateFrames)
        {
            job.secondFrame = std::min(below + 1, frames - 1);
            job.weight = fixedPosition - static_cast<float>(below);
            lastFrame = job.secondFrame;
        }
        else
        {
            // Without blending the frame below the position plays, as with a moving position,
            // so that the first frame is reachable and a modulation starting at 0 does not jump.
            job.secondFrame = below;
            lastFrame = below;
        }
    }

    wavetable::readBlock(job);
    return true;
}
