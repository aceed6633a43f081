#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "parameters/ModulationTypes.h"
#include "parameters/ParameterTable.h"
#include "splines/InitShapes.h"
#include "splines/SplineLfoShape.h"
#include "splines/SplineEnvelopeWrapper.h"
#include "support/AllocationCounter.h"
#include "support/Brightness.h"
#include "support/Rendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using Mode = SplineEnvelopeWrapper::CycleMode;

// A host transport at 120 bpm that plays (or not) from a chosen song position.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setPpqPosition(startPpq + samples / rate * 2.0);
        info.setIsPlaying(playing);
        return info;
    }

    double rate = 48000.0;
    double startPpq = 0.0;
    bool playing = false;
    double samples = 0.0;
};

// Spline LFO 1 plays the built-in sine at 2 Hz into the filter cutoff of a saw note, and the
// rendered audio is measured: how bright it is, every 10 ms. The brightness follows the
// cutoff, so it rises and falls with the LFO.
struct LfoRig
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 240;              // 5 ms
    static constexpr int window = 480;             // 10 ms
    static constexpr double windowSeconds = 0.01;

    LfoRig()
    {
        processor.setPlayHead(&playHead);
        testsupport::prepare(processor, { rate, block });
        processor.setParameter(params::filter_cutoff, 0.3f);
        processor.setParameter(params::lfo_rate(0), 0.2692f); // 2 Hz: free, and 1/1 beat at 120 bpm
        processor.getSplineLfo(0).loadShapeDocument(getInitShape("sine"));
        processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.6f);
    }

    void useMode(int mode, bool hz = true)
    {
        processor.getSplineLfo(0).setCycleMode(mode);
        processor.setLfoFreeRate(0, hz);
    }

    // Brightness per 10 ms window: RMS of the first difference over RMS of the signal, so
    // the amplitude envelope cancels out. Notes are (start seconds, length seconds).
    std::vector<double> render(double seconds, const std::vector<std::pair<double, double>>& notes)
    {
        std::vector<testsupport::TimedMidi> events;
        for (const auto& [at, length] : notes)
        {
            events.push_back({ at, juce::MidiMessage::noteOn(1, 48, static_cast<juce::uint8>(100)) });
            events.push_back({ at + length, juce::MidiMessage::noteOff(1, 48) });
        }
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
            return static_cast<int>(a.seconds * rate) < static_cast<int>(b.seconds * rate);
        });
        const testsupport::Rendering how { rate, block, 0, [this](int start) { playHead.samples = start; } };
        const auto left = testsupport::render(processor, how, events, seconds).left;
        return brightness::perWindow(left.data(), left.size(), window);
    }

    TestPlayHead playHead;
    OndrelAudioProcessor processor;
};

constexpr double windowSeconds = LfoRig::windowSeconds;

std::vector<double> slice(const std::vector<double>& b, double from, double seconds)
{
    return brightness::slice(b, static_cast<size_t>(from / windowSeconds), static_cast<size_t>(seconds / windowSeconds));
}

using brightness::correlation;
using brightness::spread;

// The time, in seconds, after which the brightness best repeats itself (0.2 to 0.7 s).
double period(const std::vector<double>& b)
{
    return brightness::period(b, 20, 70) * windowSeconds;
}

class SplineLfoSound : public ::testing::Test
{
protected:
    static constexpr int block = LfoRig::block;
    LfoRig rig;
    OndrelAudioProcessor& processor = rig.processor;
    void useMode(int mode, bool hz = true) { rig.useMode(mode, hz); }
    std::vector<double> render(double seconds, const std::vector<std::pair<double, double>>& notes) { return rig.render(seconds, notes); }
};

TEST_F(SplineLfoSound, LoopMovesTheCutoffAtTheSetRateAndRestartsWithEachNote)
{
    useMode(Mode::noteTriggeredLoop);
    // The second note starts 3.85 LFO cycles after the first: a free LFO would be off by a
    // good part of a cycle; a note-triggered one starts where the first note's did.
    const auto b = render(3.6, { { 0.0, 1.6 }, { 1.925, 1.6 } });
    const auto first = slice(b, 0.3, 1.2);
    EXPECT_NEAR(period(first), 0.5, 0.02);
    EXPECT_GT(spread(first), 0.05) << "the cutoff moves";
    EXPECT_GT(correlation(first, slice(b, 1.925 + 0.3, 1.2)), 0.95);
}

TEST_F(SplineLfoSound, FreeRunningLfoRunsOnAcrossNotes)
{
    useMode(Mode::freeRunning);
    // Note 2 starts 3.5 cycles after note 1: in anti-phase with where note 1 began.
    const auto b = render(3.6, { { 0.0, 1.6 }, { 1.75, 1.6 } });
    const auto first = slice(b, 0.3, 1.2);
    EXPECT_NEAR(period(first), 0.5, 0.02);
    EXPECT_LT(correlation(first, slice(b, 1.75 + 0.3, 1.2)), -0.9);
    EXPECT_GT(correlation(slice(b, 0.3, 1.0), slice(b, 1.8, 1.0)), 0.95) << "one phase across both notes";
}

TEST_F(SplineLfoSound, OneShotSweepsOnceAndStops)
{
    useMode(Mode::noteTriggeredOneShot);
    const auto b = render(2.0, { { 0.0, 1.8 } });
    const auto sweep = slice(b, 0.05, 0.4);
    const auto after = slice(b, 0.6, 1.1);
    const double brightest = *std::max_element(sweep.begin(), sweep.end());
    EXPECT_LT(*std::min_element(sweep.begin(), sweep.end()), 0.2 * brightest) << "the sine's dip closes the filter";
    // The pass ends at the top of the shape and stays there: the filter never closes again.
    EXPECT_GT(*std::min_element(after.begin(), after.end()), 0.6 * brightest);
}

TEST_F(SplineLfoSound, HostSyncedLfoFollowsTheSongPosition)
{
    useMode(Mode::hostSynced, false); // 1/1: one cycle per beat, 2 Hz at 120 bpm
    rig.playHead.playing = true;
    const auto fromBar = render(1.6, { { 0.0, 1.5 } });

    // The same note half a beat later in the song: half a cycle further on.
    LfoRig offBeat;
    offBeat.useMode(Mode::hostSynced, false);
    offBeat.playHead.playing = true;
    offBeat.playHead.startPpq = 0.5;
    const auto fromOffBeat = offBeat.render(1.6, { { 0.0, 1.5 } });
    EXPECT_NEAR(period(slice(fromBar, 0.3, 1.2)), 0.5, 0.02);
    EXPECT_LT(correlation(slice(fromBar, 0.3, 1.0), slice(fromOffBeat, 0.3, 1.0)), -0.9);

    // Stopped, the position does not count: every note starts the cycle.
    LfoRig stopped;
    stopped.useMode(Mode::hostSynced, false);
    stopped.playHead.startPpq = 0.5;
    EXPECT_GT(correlation(slice(fromBar, 0.3, 1.0), slice(stopped.render(1.6, { { 0.0, 1.5 } }), 0.3, 1.0)), 0.95);
}

TEST_F(SplineLfoSound, EveryLfoOfEveryVoiceRendersWithoutAllocating)
{
    for (int k = 0; k < 5; ++k)
    {
        processor.getSplineLfo(k).setCycleMode(k % 4);
        processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(k), 0.1f);
    }
    processor.addModulation(modulation::lfoRateTarget(1), modulation::lfoSource(2), 0.5f);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer chord;
    for (int n = 0; n < 32; ++n)
        chord.addEvent(juce::MidiMessage::noteOn(1, 30 + n, static_cast<juce::uint8>(100)), n);
    processor.processBlock(buffer, chord); // tables render on the first block

    // An edit while voices play: the table renders again at the next block.
    processor.getSplineLfo(3).loadShapeDocument(getInitShape("whackyshape"));
    ScopedAllocationCounter allocations;
    juce::MidiBuffer none;
    for (int i = 0; i < 20; ++i)
        processor.processBlock(buffer, none);
    EXPECT_EQ(allocations.count(), 0);
    EXPECT_EQ(processor.getSplineLfo(3).getEnvelope().getRenderCount(), 2);
    for (int i = 0; i < block; ++i)
        ASSERT_TRUE(std::isfinite(buffer.getSample(0, i)));
}
} // namespace

namespace
{
TEST_F(SplineLfoSound, UnusedLfosRenderNothingUntilASlotUsesThem)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer none;
    SplineLfoShape& unused = processor.getSplineLfo(2);
    unused.loadShapeDocument(getInitShape("pulse"));
    for (int i = 0; i < 4; ++i)
        processor.processBlock(buffer, none);
    EXPECT_EQ(unused.getEnvelope().getRenderCount(), 0);
    EXPECT_EQ(processor.getSplineLfo(0).getEnvelope().getRenderCount(), 1) << "the LFO in use rendered once";

    processor.addModulation(modulation::FilterResonance, modulation::lfoSource(2), 0.2f);
    processor.processBlock(buffer, none);
    EXPECT_EQ(unused.getEnvelope().getRenderCount(), 1);
    processor.processBlock(buffer, none);
    EXPECT_EQ(unused.getEnvelope().getRenderCount(), 1);
}

TEST_F(SplineLfoSound, SoundingVoicesFollowTheSongPositionWhenItJumpsBack)
{
    useMode(Mode::hostSynced, false); // one cycle per beat
    rig.playHead.playing = true;
    rig.playHead.startPpq = 8.0;
    render(0.3, { { 0.0, 5.0 } });
    const SplineEnvelopeWrapper& lfos = processor.getVoice(processor.getLastStartedVoice()).getSplineLfos();
    EXPECT_NEAR(lfos.getPhase(0), 0.6, 0.01) << "0.3 s into the note at 2 beats a second";

    // The host loops back to beat 2.25 (and renders on from there): the next block places
    // the LFO by the new position.
    rig.playHead.startPpq = 2.25 - rig.playHead.samples / LfoRig::rate * 2.0 - block / LfoRig::rate * 2.0;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer none;
    rig.playHead.samples += block;
    processor.processBlock(buffer, none);
    EXPECT_NEAR(lfos.getPhase(0), 0.25 + block / LfoRig::rate * 2.0, 0.002);
}
} // namespace
