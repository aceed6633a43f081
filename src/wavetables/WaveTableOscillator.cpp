#include "wavetables/WaveTableOscillator.h"

#include "dsp/FastExp2.h"
#include "dsp/RationalTangent.h"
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

void WaveTableOscillator::advancePhases(int n, float increment, const float* pitchModulation, SyncData* syncOut) noexcept
{
    float p = phase;
    if (pitchModulation != nullptr)
    {
        dsp::scaledIncrements(steps.data(), n, increment, pitchModulation, nullptr, nullptr, kMaxIncrement);
        for (int j = 0; j < n; ++j)
        {
            const float step = steps[static_cast<size_t>(j)];
            if (osc::advancePhase(p, step) && syncOut != nullptr)
                syncOut->add(j, p / step);
            phases[static_cast<size_t>(j)] = p;
        }
    }
    else
    {
        const float step = clampIncrement(increment);
        for (int j = 0; j < n; ++j)
        {
            if (osc::advancePhase(p, step) && syncOut != nullptr)
                syncOut->add(j, p / step);
            phases[static_cast<size_t>(j)] = p;
        }
    }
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
        // keep + c is exactly 1, so the stages settle exactly on their target.
        const float keep = 1.0f - smoothCoefficient;
        const float c = 1.0f - keep;
        if (modulated)
        {
            for (int j = 0; j < n; ++j)
                positions[static_cast<size_t>(j)] =
                    wavetable::smoothPosition(first, second, clampUnit(position + controls.positionModulation[j]) * last, c, keep);
        }
        else
        {
            // The modulation stopped: glide to the fixed position instead of jumping there.
            --glideBlocks;
            for (int j = 0; j < n; ++j)
                positions[static_cast<size_t>(j)] = wavetable::smoothPosition(first, second, fixedPosition, c, keep);
        }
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
