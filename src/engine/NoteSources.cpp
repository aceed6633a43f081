/*
 * Turns a note's expression into per-source targets and renders each used source as a one-pole
 * glide from its current value toward that target, one block at a time. start and moveTo set the
 * targets, and fill and fillOne advance the current values and write the block buffers. The glide
 * coefficient is cached and recomputed only when the voice rate changes.
 */
#include "engine/NoteSources.h"

#include <algorithm>
#include <cmath>

float NoteExpression::valueOf(int source) const
{
    switch (source)
    {
        case modulation::Velocity: return velocity;
        case modulation::ReleaseVelocity: return releaseVelocity;
        case modulation::Key: return key;
        case modulation::Pressure: return pressure;
        case modulation::Slide: return slide;
        case modulation::NoteRandom: return random;
        // Any source outside the per-note set reads as 0.
        default: return 0.0f;
    }
}

void NoteSources::start(const NoteExpression& values)
{
    moveTo(values);
    current = targets;
}

void NoteSources::moveTo(const NoteExpression& values)
{
    for (int s = 0; s < modulation::numPerNoteSources; ++s)
        targets[static_cast<std::size_t>(s)] = std::clamp(values.valueOf(modulation::firstPerNoteSource + s), 0.0f, 1.0f);
}

float NoteSources::coefficientFor(double voiceRate)
{
    if (voiceRate != coefficientRate && voiceRate > 0.0)
    {
        coefficientRate = voiceRate;
        // One-pole coefficient per sample: at a voice rate of 176400 Hz and 5 ms, it is 1 -
        // exp(-1/882) ≈ 0.00113. A non-positive rate keeps the previous coefficient.
        cachedCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (smoothingSeconds * voiceRate)));
    }
    return cachedCoefficient;
}

void NoteSources::fillOne(std::size_t s, int n, float step)
{
    // n is clamped to the 256-sample buffer.
    n = std::clamp(n, 0, maxBlockSize);
    auto& out = buffers[s];
    const float target = targets[s];
    float value = current[s];
    // Within a 24-bit step of the target the glide is over: the rest of the note costs a fill.
    if (std::abs(target - value) < 1.0e-7f)
    {
        current[s] = target;
        std::fill_n(out.begin(), n, target);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        // Each sample closes the same fraction of the remaining distance, so the glide approaches
        // the target without overshooting.
        value += step * (target - value);
        out[static_cast<std::size_t>(i)] = value;
    }
    current[s] = value;
}
