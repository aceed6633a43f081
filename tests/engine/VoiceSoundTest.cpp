#include "engine/FrequencyTable.h"
#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "parameters/ModulationTypes.h"
#include "support/AllocationCounter.h"
#include "support/Rendering.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
using namespace modulation;

// Renders notes through the whole processor at 48 kHz and measures what comes out.
class VoiceSound : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    static inline const testsupport::Rendering how { rate, block, 200 };

    VoiceSound() { testsupport::prepare(processor, how); }

    void set(int index, float value) { processor.setParameter(index, value); }

    // One note from the start, held for the whole render; afterwards every voice is let ring
    // out so the next render starts from silence.
    testsupport::StereoTake renderNote(int note, double seconds)
    {
        return testsupport::render(processor, how, testsupport::struck(0.0, { note }, static_cast<juce::uint8>(100)), seconds);
    }

    static std::vector<float> slice(const std::vector<float>& x, size_t from, size_t length)
    {
        return { x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(from + length) };
    }

    // The frequency of the strongest spectral line.
    static double peakFrequency(const std::vector<float>& x)
    {
        const auto spectrum = testsupport::windowedAmplitudeSpectrum(x);
        const auto peak = std::max_element(spectrum.begin() + 1, spectrum.end()) - spectrum.begin();
        return static_cast<double>(peak) * rate / static_cast<double>(x.size());
    }

    static double spectralCentroid(const std::vector<float>& x) { return testsupport::spectralCentroidHz(x, rate); }

    static float peak(const std::vector<float>& x)
    {
        float largest = 0.0f;
        for (float v : x)
            largest = std::max(largest, std::abs(v));
        return largest;
    }

    OndrelAudioProcessor processor;
};
} // namespace

TEST_F(VoiceSound, DefaultPatchPlaysASawAtTheNotesPitch)
{
    const auto out = renderNote(57, 0.5);
    EXPECT_GT(peak(out.left), 0.05f);
    EXPECT_NEAR(peakFrequency(slice(out.left, 4096, 16384)), 220.0, 3.0);
}

TEST_F(VoiceSound, TuneAndFineTuneMoveTheSlotsPitch)
{
    struct Case
    {
        float tune;
        float fine;
        double ratio;
    };
    const Case cases[] = {
        { static_cast<float>(2.0 / 3.0), 0.5f, 2.0 },         // an octave up: 8^(1/3)
        { 0.5f, 1.0f, std::pow(2.0, 1.0 / 12.0) },            // fine tune at the top: a semitone
        { 0.5f, 0.0f, std::pow(2.0, -1.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        set(params::osc_tune(0), c.tune);
        set(params::osc_fine_tune(0), c.fine);
        const auto out = renderNote(57, 0.5);
        EXPECT_NEAR(peakFrequency(slice(out.left, 4096, 16384)) / 220.0, c.ratio, 0.015) << c.tune << " " << c.fine;
    }
}

TEST_F(VoiceSound, UnisonOneIsMonoAndMoreCopiesAreWide)
{
    const std::pair<float, bool> cases[] = { { 0.0f, false }, { 0.01f, true }, { 0.02f, true }, { 0.04f, true } };
    for (const auto& [unisonValue, wide] : cases)
    {
        set(params::unison_voices, unisonValue);
        const auto out = renderNote(60, 0.2);
        EXPECT_GT(peak(out.left), 0.05f);
        EXPECT_EQ(out.left == out.right, !wide) << unisonValue;
    }
}

TEST_F(VoiceSound, HardSyncLocksTheFollowerToTheSourcePitch)
{
    // Slot 0 is silent but reports its cycles; slot 1 plays at 1.52 times its pitch.
    set(params::osc_volume(0), 0.0f);
    set(params::osc_volume(1), 1.0f);
    set(params::osc_tune(1), 0.6f);
    const double source = freqtab()[45];

    const auto free = renderNote(45, 0.6);
    set(params::osc_sync_to_0(1), 1.0f);
    const auto synced = renderNote(45, 0.6);

    const auto freeAlias = testsupport::strongestNonHarmonic(slice(free.left, 8192, 16384), rate, source, 50.0, 10000.0);
    const auto syncedAlias = testsupport::strongestNonHarmonic(slice(synced.left, 8192, 16384), rate, source, 50.0, 10000.0);
    EXPECT_GT(freeAlias.levelDb, -10.0);   // the follower's own pitch is not a harmonic of the source
    EXPECT_LT(syncedAlias.levelDb, -40.0); // synced, everything is
}

TEST_F(VoiceSound, EnvelopeOnCutoffSweepsTheSpectrumUpAndDown)
{
    set(params::filter_cutoff, 0.15f);
    set(params::env_attack(1), 0.3f);  // about 0.2 s
    set(params::env_decay(1), 0.4f);   // about 0.5 s
    set(params::env_sustain(1), 0.0f);
    processor.addModulation(FilterCutoff, Envelope1 + 1, 0.75f);

    const auto out = renderNote(45, 1.2);
    std::vector<double> centroids;
    for (size_t frame = 0; frame + 2048 <= out.left.size(); frame += 2048)
        centroids.push_back(spectralCentroid(slice(out.left, frame, 2048)));

    const auto top = std::max_element(centroids.begin(), centroids.end());
    // Measured: about 430 Hz at the start, 2000 Hz at the top, 1100 Hz once the envelope is done.
    EXPECT_GT(*top, 1.5 * centroids.front());
    EXPECT_GT(*top, 1.5 * centroids.back());
    EXPECT_GT(top - centroids.begin(), 2);
    EXPECT_LT(top - centroids.begin(), static_cast<long>(centroids.size()) - 5);
}

TEST_F(VoiceSound, OscillatorAsTuneSourceOfAnotherAddsSidebands)
{
    // Slot 0 at 1.52 times the note is silent but modulates slot 1's pitch.
    set(params::osc_volume(0), 0.0f);
    set(params::osc_tune(0), 0.6f);
    set(params::osc_volume(1), 1.0f);
    processor.setClassicShape(0, ClassicOscillator::Sine);
    processor.setClassicShape(1, ClassicOscillator::Sine);
    const double carrier = freqtab()[57];

    const auto plain = renderNote(57, 0.5);
    processor.addModulation(oscillatorTarget(1, TuneField), Oscillator1, 0.05f);
    const auto modulated = renderNote(57, 0.5);

    const auto before = testsupport::strongestNonHarmonic(slice(plain.left, 4096, 16384), rate, carrier, 50.0, 10000.0);
    const auto after = testsupport::strongestNonHarmonic(slice(modulated.left, 4096, 16384), rate, carrier, 50.0, 10000.0);
    EXPECT_LT(before.levelDb, -60.0);
    EXPECT_GT(after.levelDb, -30.0);
}

TEST_F(VoiceSound, PiecesReadTheRampsFromTheirPlaceInTheBlock)
{
    processor.prepareToPlay(rate, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    processor.processBlock(buffer, midi);

    set(params::filter_cutoff, 0.3f); // pending: ramps over the next block
    juce::MidiBuffer none;
    processor.processBlock(buffer, none);
    auto& voice = processor.getVoice(processor.getLastStartedVoice());
    EXPECT_EQ(voice.getRenderCount(), 16);
    EXPECT_EQ(voice.getLastSmoothingPosition(), 7 * 256);
}

TEST_F(VoiceSound, EveryTargetFromEverySourceStaysFiniteAndAllocationFree)
{
    set(params::unison_voices, 0.04f);
    // The first voice's matrix takes every entry and a patch carries them to every voice and
    // unison copy, which builds each matrix in one pass: entry by entry through the processor,
    // each of the 160 matrices would index itself anew for every entry, minutes before the first block.
    auto& firstMatrix = processor.getFirstVoice().getModulationList();
    for (int target = 0; target < 160; ++target)
        for (int source = 0; source < numSources; ++source)
            if (isMatrixSource(source))
                firstMatrix.setModulation(target, source, (target * 7 + source * 3) % 11 / 5.0f - 1.0f);
    const auto patch = processor.savePatch();
    ASSERT_EQ(processor.loadPatch(patch.toRawUTF8(), patch.getNumBytesAsUTF8()), "");
    const auto entries = [](const ModulationList& matrix)
    {
        size_t count = 0;
        for (const auto& slot : matrix.getSlots())
            count += slot.sources.size();
        return count;
    };
    const auto everyEntry = entries(firstMatrix);
    EXPECT_GT(everyEntry, 1000u);
    EXPECT_EQ(entries(processor.getVoice(31).getSlave(3).getModulationList()), everyEntry);
    processor.getParameterHandler().addAuxModToModulationList(FilterCutoff, Envelope1, 4);

    processor.prepareToPlay(rate, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    std::vector<juce::MidiBuffer> blocks(8);
    for (int b = 0; b < 8; ++b)
        for (int n = 0; n < 4; ++n)
        {
            blocks[static_cast<size_t>(b)].addEvent(juce::MidiMessage::noteOn(1, 36 + b * 4 + n * 7, static_cast<juce::uint8>(90)), n * 100);
            blocks[static_cast<size_t>(b)].addEvent(juce::MidiMessage::controllerEvent(1, 1, b * 15), 50);
            // What moves the per-note sources: pressure, slide and releases with a velocity.
            blocks[static_cast<size_t>(b)].addEvent(juce::MidiMessage::aftertouchChange(1, 36 + b * 4, b * 16), 60);
            blocks[static_cast<size_t>(b)].addEvent(juce::MidiMessage::channelPressureChange(1, 127 - b * 16), 70);
            blocks[static_cast<size_t>(b)].addEvent(juce::MidiMessage::controllerEvent(1, 74, b * 16), 80);
            blocks[static_cast<size_t>(b)].addEvent(juce::MidiMessage::noteOff(1, 36 + b * 4 + n * 7, static_cast<juce::uint8>(b * 16)), 400 + n);
        }
    processor.processBlock(buffer, blocks[0]);

    const ScopedAllocationCounter allocations;
    for (int pass = 0; pass < 8; ++pass)
        for (auto& midi : blocks)
        {
            processor.processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
        }
    EXPECT_EQ(allocations.count(), 0);
}

TEST_F(VoiceSound, EveryFilterTypeShapesTheSound)
{
    set(params::filter_resonance, 0.5f);
    for (int type = 0; type < 8; ++type)
    {
        processor.setFilterType(type);
        EXPECT_EQ(processor.getFilterType(), type);
        set(params::filter_cutoff, 1.0f);
        const auto open = renderNote(45, 0.25);
        set(params::filter_cutoff, 0.1f);
        const auto closed = renderNote(45, 0.25);
        float largestDifference = 0.0f;
        for (size_t i = 0; i < closed.left.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(closed.left[i])) << type;
            largestDifference = std::max(largestDifference, std::abs(open.left[i] - closed.left[i]));
        }
        // "off" ignores the cutoff; what is left is the DC blocker's memory of the last note.
        if (type == 0)
            EXPECT_LT(largestDifference, 1e-3f);
        else
            EXPECT_GT(largestDifference, 0.01f) << type;
    }
}
