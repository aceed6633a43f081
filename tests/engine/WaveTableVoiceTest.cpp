#include "engine/FrequencyTable.h"
#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "parameters/AudioThread.h"
#include "parameters/ModulationTypes.h"
#include "script/FactoryExpressions.h"
#include "splines/ShapeFixture.h"
#include "splines/SplineShapeDocument.h"
#include "support/RecordingListener.h"
#include "support/Rendering.h"
#include "support/Spectrum.h"
#include "wavetables/WaveTableNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
using namespace modulation;

constexpr float wavetableType = 0.02f;
constexpr float splineType = 0.01f;

// Wavetable and spline slots played through the whole processor at 48 kHz, one slot sounding,
// the filter off.
class WaveTableVoices : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    OndrelAudioProcessor processor;

    WaveTableVoices()
    {
        testsupport::prepare(processor, { rate, block });
        processor.setFilterType(0);
    }

    void set(int index, float value) { processor.setParameter(index, value); }

    void playOnly(int slot, float type)
    {
        for (int k = 0; k < params::numOscillatorSlots; ++k)
            set(params::osc_volume(k), k == slot ? 0.8f : 0.0f);
        set(params::osc_type(slot), type);
        processor.waitForWaveTables();
    }

    // Notes from the start, held to the end; every voice of an earlier render rings out first.
    std::vector<float> render(std::initializer_list<int> notes, double seconds)
    {
        testsupport::ringOut(processor, { rate, block, 200 });
        return testsupport::render(processor, { rate, block }, testsupport::struck(0.0, notes, static_cast<juce::uint8>(100)), seconds).left;
    }

    static std::vector<float> tail(const std::vector<float>& x, size_t length)
    {
        return { x.end() - static_cast<long>(length), x.end() };
    }

    static float peak(const std::vector<float>& x)
    {
        float p = 0.0f;
        for (float v : x)
            p = std::max(p, std::abs(v));
        return p;
    }

    WaveTableOscillator& oscillatorOf(int voice, int slave, int slot)
    {
        auto& master = processor.getVoice(voice);
        return (slave < 0 ? master : master.getSlave(slave)).getOscillator(slot).getWaveTableOscillator();
    }

    // Slot `slot` of the voice that started the last note.
    WaveTableOscillator& lastPlayed(int slot) { return oscillatorOf(processor.getLastStartedVoice() % 100, -1, slot); }
};

const juce::String initName() { return expressionWaveTableName(juce::String(*MirlScript::factoryExpression("init"))); }
} // namespace

// Every oscillator starts with the factory "init" expression, and a slot switched to the
// wavetable type plays it at once.
TEST_F(WaveTableVoices, EveryOscillatorStartsWithTheInitTable)
{
    for (int k = 0; k < OscillatorWaveTables::numOscillators; ++k)
    {
        EXPECT_EQ(processor.getWaveTables().getPlayingName(k), initName()) << k;
        const auto playing = processor.getWaveTables().slot(k).current();
        ASSERT_NE(playing.table, nullptr);
        EXPECT_EQ(playing.table->getFrames(), 256);
        EXPECT_TRUE(playing.interpolateFrames);
    }
    playOnly(1, wavetableType);
    const auto out = render({ 57 }, 0.5);
    EXPECT_GT(peak(tail(out, 4096)), 0.05f);
    EXPECT_EQ(lastPlayed(1).getHeldTable().table, processor.getWaveTables().slot(1).current().table);
}

// The init table's alias figure as the oscillator tests measure it: the strongest component
// off the harmonic series, 20 Hz to 20 kHz at 48 kHz, against the fundamental.
TEST_F(WaveTableVoices, InitTableAliasesStayAtLeast60dBDown)
{
    playOnly(0, wavetableType);
    std::printf("init table, strongest non-harmonic component below the fundamental:");
    for (int note : { 84, 96, 108, 120 })
    {
        const auto out = render({ note }, 1.6);
        const auto held = tail(out, 1 << 16);
        const auto alias = testsupport::strongestNonHarmonic(held, rate, freqtab()[static_cast<size_t>(note)], 20.0, 20000.0);
        std::printf("  note %d: %.1f dB", note, -alias.levelDb);
        EXPECT_LT(alias.levelDb, -60.0) << "note " << note << ", at " << alias.frequencyHz << " Hz";
    }
    std::printf("\n");
}

// A selection reaches oscillator k of every voice and unison copy at their next block and is
// announced on the bus; a failure leaves the table alone and says why in the parameter display.
TEST_F(WaveTableVoices, SelectionsReachEveryVoiceAndFailuresAreReported)
{
    RecordingListener listener;
    listener.listenTo(processor.getEventAggregator(), WaveTableChanged);
    listener.listenTo(processor.getEventAggregator(), ParameterDisplayChanged);
    set(params::unison_voices, 0.04f);
    playOnly(2, wavetableType);

    const juce::String sine = expressionNameBase + "sin(2*pi*w)";
    ASSERT_TRUE(processor.changeWaveTableTo(2, sine));
    processor.deliverMessageThreadChanges();
    EXPECT_EQ(listener.count(WaveTableChanged, 2), 1);
    processor.waitForWaveTables();

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer chord;
    for (int i = 0; i < OndrelAudioProcessor::numVoices; ++i)
        chord.addEvent(juce::MidiMessage::noteOn(1, 30 + i, static_cast<juce::uint8>(100)), 0);
    processor.processBlock(buffer, chord);
    const auto table = processor.getWaveTables().slot(2).current().table;
    for (int voice = 0; voice < OndrelAudioProcessor::numVoices; ++voice)
        for (int slave = -1; slave < 4; ++slave)
            ASSERT_EQ(oscillatorOf(voice, slave, 2).getHeldTable().table, table) << voice << "/" << slave;

    // A file that is nowhere, and an expression that does not parse.
    EXPECT_FALSE(processor.changeWaveTableTo(2, "/no/such/folder/table.wav"));
    processor.deliverMessageThreadChanges();
    EXPECT_EQ(processor.getEventAggregator()->getParameterDisplayText(), "failed to load wavetable for osc 3");
    EXPECT_FALSE(processor.changeWaveTableTo(2, expressionNameBase + "sin(2*pi*w"));
    EXPECT_NE(processor.getEventAggregator()->getParameterDisplayText(), "failed to load wavetable for osc 3");
    processor.deliverMessageThreadChanges();
    EXPECT_EQ(listener.count(WaveTableChanged, 2), 1);
    EXPECT_EQ(listener.count(ParameterDisplayChanged), 2);
    {
        // The render thread never loads: it would stall for the whole build.
        const ScopedAudioThread render;
        EXPECT_FALSE(processor.changeWaveTableTo(2, initName()));
    }
    EXPECT_EQ(processor.getWaveTables().slot(2).current().table, table);
    EXPECT_EQ(processor.getWaveTables().getPlayingName(2), sine);
}

// A sine table plays at the note's pitch; the matrix target "osc N w.t. pos" moves the position.
TEST_F(WaveTableVoices, PlaysAtTheNotesPitchAndTheMatrixMovesThePosition)
{
    playOnly(0, wavetableType);
    ASSERT_TRUE(processor.changeWaveTableTo(0, expressionNameBase + "sin(2*pi*w)"));
    processor.waitForWaveTables();
    const auto out = render({ 57 }, 0.5);
    EXPECT_NEAR(testsupport::peakFrequencyHz(tail(out, 16384), rate), freqtab()[57], 0.5);

    // Frame f of "z" holds f / 255: with "wt pos" at 0.25 the position is frame 63.75, and
    // the amplitude envelope at full level on the position target adds half the table.
    ASSERT_TRUE(processor.changeWaveTableTo(0, expressionNameBase + "z"));
    processor.waitForWaveTables();
    set(params::osc_wt_pos(0), 0.25f); // ramped over the first block, then glides there
    render({ 60 }, 0.5);
    EXPECT_EQ(lastPlayed(0).getLastFrame(), 64); // 63.75 blended: the frame above
    EXPECT_LE(lastPlayed(0).getGlideBlocks(), 1);

    processor.addModulation(oscillatorTarget(0, WaveTablePositionField), Envelope1, 0.5f);
    set(params::env_sustain(0), 1.0f);
    render({ 60 }, 0.5);
    EXPECT_EQ(lastPlayed(0).getGlideBlocks(), WaveTableOscillator::kGlideBlocks);
    EXPECT_NEAR(lastPlayed(0).getSmoothedPosition(), 0.75f * 255.0f, 2.0f);
}

// A slot in the spline type plays the table rendered from its shape: silence before any shape,
// then the shape at the note's pitch. The wavetable type keeps its own table meanwhile.
TEST_F(WaveTableVoices, SplineSlotsPlayTheirShape)
{
    playOnly(0, splineType);
    EXPECT_EQ(peak(render({ 57 }, 0.3)), 0.0f);

    const auto ramp = shapes::make({ { SplinePointType::Start, 0.0, 1.0 }, { SplinePointType::Linear, 1.0, 0.0 } });
    ASSERT_TRUE(processor.loadOscillatorSplineDocument(0, splineShapeDocument(ramp.data())));
    processor.waitForWaveTables();
    const auto out = tail(render({ 57 }, 0.6), 16384);
    EXPECT_NEAR(testsupport::peakFrequencyHz(out, rate), freqtab()[57], 0.5);
    // A saw's second harmonic is half its first.
    const auto spectrum = testsupport::windowedAmplitudeSpectrum(out);
    const auto binOf = [&](double hz) { return static_cast<size_t>(std::lround(hz * out.size() / rate)); };
    const auto around = [&](size_t bin) { return std::max({ spectrum[bin - 1], spectrum[bin], spectrum[bin + 1] }); };
    EXPECT_NEAR(around(binOf(2 * freqtab()[57])) / around(binOf(freqtab()[57])), 0.5, 0.05);

    EXPECT_EQ(lastPlayed(0).getSource(), processor.getSplineTableSlot(0));
    set(params::osc_type(0), wavetableType);
    render({ 57 }, 0.05);
    EXPECT_EQ(lastPlayed(0).getHeldTable().table, processor.getWaveTables().slot(0).current().table);
}
