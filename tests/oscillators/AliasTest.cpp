/*
 * Measures how far aliasing from a held oscillator note reaches. The note is rendered at four
 * times the host rate, decimated as the processor does, and the strongest spectral peak that is
 * not a harmonic is taken as the result. renderHeldNote feeds worstAliasDb. The two tests compare
 * the band-limited slot path against the raw ramp, either for one note or as a printed table for
 * notes 84, 96 and 108.
 */
#include "SlotFixture.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double kHostRate = 48000.0;
// The slot runs at 4 × 48000 = 192000 samples per second; the host rate is what the spectrum is
// measured at.
constexpr double kOversampledRate = 4 * kHostRate;
constexpr int kHostSamples = 1 << 16;
constexpr int kSettleHostSamples = 4096;

double noteFrequency(int note)
{
    // Twelve notes per octave: note 96 is eight octaves up, 8.1758 × 256 ≈ 2093 Hz, an increment
    // of about 0.0109 cycles per oversampled sample.
    return 8.1757989156437 * std::pow(2.0, note / 12.0);
}

struct Rendered
{
    std::vector<float> hostRate;
    double fundamentalHz;
};

// A held note as a voice plays it: 256-sample slot blocks at the oversampled rate, then the
// processor's low-pass and decimation. Without correction only the naive waveform is kept.
Rendered renderHeldNote(int shape, int note, bool bandLimited)
{
    const float increment = static_cast<float>(noteFrequency(note) / kOversampledRate);
    // The settle samples are rendered too so the decimator's start-up transient can be cut away; 4
    // × 69632 = 278528 oversampled samples, exactly 1088 blocks of 256.
    const int total = 4 * (kHostSamples + kSettleHostSamples);
    std::vector<float> oversampled;
    oversampled.reserve(static_cast<size_t>(total));

    SlotFixture fixture;
    auto slot = fixture.makeSlot(0, shape);
    slot->resetForNoteStart(-1, increment);
    std::vector<float> naive(256);
    for (int done = 0; done < total; done += 256)
    {
        if (bandLimited)
        {
            slot->calculateBlock(256, increment, OscillatorSyncEnum::NoSync, nullptr);
            oversampled.insert(oversampled.end(), slot->getOutput(), slot->getOutput() + 256);
        }
        else
        {
            // This path bypasses the slot and its correction pool, so only the raw waveform
            // reaches the decimator.
            slot->getClassicOscillator().runNoSyncLoop(256, naive.data(), increment);
            oversampled.insert(oversampled.end(), naive.begin(), naive.end());
        }
    }

    auto decimated = testsupport::decimateLikeTheProcessor(std::move(oversampled), kOversampledRate);
    // 69632 host samples minus the 4096 settle samples leaves exactly kHostSamples for the
    // spectrum.
    decimated.erase(decimated.begin(), decimated.begin() + kSettleHostSamples);
    // The fundamental is rebuilt from the float increment, so harmonics are excluded at the pitch
    // actually played, not at the exact note frequency.
    return { std::move(decimated), static_cast<double>(increment) * kOversampledRate };
}

double worstAliasDb(int shape, int note, bool bandLimited)
{
    const auto rendered = renderHeldNote(shape, note, bandLimited);
    // Only 20 Hz to 20 kHz is searched, with the harmonics of the played fundamental left out.
    const auto peak = testsupport::strongestNonHarmonic(rendered.hostRate, kHostRate, rendered.fundamentalHz, 20.0, 20000.0);
    return peak.levelDb;
}
} // namespace

TEST(OscillatorAliasing, BandLimitedSawAtNote96StaysAtLeast60dBBelowItsFundamental)
{
    EXPECT_LT(worstAliasDb(ClassicOscillator::Saw, 96, true), -60.0);
}

TEST(OscillatorAliasing, CorrectionsLowerTheAliasesOfEveryHeldNote)
{
    struct Row
    {
        const char* name;
        int shape;
        bool bandLimited;
    };
    const Row rows[] = {
        { "band-limited saw", ClassicOscillator::Saw, true },
        { "band-limited square", ClassicOscillator::Square, true },
        { "naive saw", ClassicOscillator::Saw, false },
    };

    std::printf("strongest non-harmonic component, dB below the fundamental (20 Hz..20 kHz at 48 kHz)\n");
    std::printf("%-22s %8s %8s %8s\n", "", "note 84", "note 96", "note 108");
    // Rows are the three renderings, columns notes 84, 96 and 108, filled in the order they are
    // printed.
    double table[3][3] {};
    for (int r = 0; r < 3; ++r)
    {
        std::printf("%-22s", rows[r].name);
        for (int n = 0; n < 3; ++n)
        {
            table[r][n] = worstAliasDb(rows[r].shape, 84 + 12 * n, rows[r].bandLimited);
            std::printf(" %8.1f", table[r][n]);
        }
        std::printf("\n");
    }

    // Held notes leave only rounding noise; misplaced or mis-scaled corrections do not.
    for (int n = 0; n < 3; ++n)
    {
        EXPECT_LT(table[0][n], -90.0) << "saw, note " << 84 + 12 * n;
        EXPECT_LT(table[1][n], -90.0) << "square, note " << 84 + 12 * n;
        EXPECT_GT(table[2][n], -60.0) << "the naive saw is what the corrections are for, note " << 84 + 12 * n;
    }
}
