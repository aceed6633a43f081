#pragma once

#include "parameters/ModulationTypes.h"

#include <array>
#include <cstddef>

// How one note is played, as the matrix's per-note sources carry it; every value 0..1.
struct NoteExpression
{
    float velocity = 0.0f;
    float releaseVelocity = 0.0f;
    float key = 0.0f;
    float pressure = 0.0f;
    float slide = 64.0f / 127.0f;
    float random = 0.0f;

    // The value of per-note source `source` (modulation::Velocity ... NoteRandom).
    float valueOf(int source) const;
};

// A voice's per-note sources as block signals for its matrix. A value that changes while the
// note sounds (pressure, slide, a legato change of key) glides to its new level over a few
// milliseconds, so that a controller's 7-bit steps do not click through a filter; a fresh note
// starts at its values at once.
class NoteSources
{
public:
    static constexpr int maxBlockSize = 256;
    // The glide's time constant.
    static constexpr double smoothingSeconds = 0.005;

    // A fresh note: every source jumps to its value.
    void start(const NoteExpression& values);
    // The note goes on with other values (a legato change of note): each glides there.
    void moveTo(const NoteExpression& values);
    void setPressure(float value) { targets[index(modulation::Pressure)] = value; }
    void setSlide(float value) { targets[index(modulation::Slide)] = value; }
    void setReleaseVelocity(float value) { targets[index(modulation::ReleaseVelocity)] = value; }
    // Where source `source` is heading (its value once the glide has settled).
    float target(int source) const { return targets[index(source)]; }

    // Writes n samples (n <= 256) of every source that `isUsed(source)` says the matrix reads;
    // the others jump to their values and keep no signal.
    template <typename IsUsed>
    void fill(int n, double voiceRate, IsUsed&& isUsed)
    {
        const float coefficient = coefficientFor(voiceRate);
        for (int s = 0; s < modulation::numPerNoteSources; ++s)
        {
            if (isUsed(modulation::firstPerNoteSource + s))
                fillOne(static_cast<std::size_t>(s), n, coefficient);
            else
                current[static_cast<std::size_t>(s)] = targets[static_cast<std::size_t>(s)];
        }
    }

    // The block signal of per-note source `source`, valid after fill.
    const float* buffer(int source) const { return buffers[index(source)].data(); }

private:
    static std::size_t index(int source) { return static_cast<std::size_t>(source - modulation::firstPerNoteSource); }
    float coefficientFor(double voiceRate);
    void fillOne(std::size_t s, int n, float coefficient);

    std::array<float, modulation::numPerNoteSources> targets {};
    std::array<float, modulation::numPerNoteSources> current {};
    std::array<std::array<float, maxBlockSize>, modulation::numPerNoteSources> buffers {};
    double coefficientRate = 0.0;
    float cachedCoefficient = 1.0f;
};
