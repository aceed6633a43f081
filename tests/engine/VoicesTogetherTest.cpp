#include "dsp/simd/InstructionSet.h"
#include "engine/OndrelSynthesizer.h"
#include "engine/PluginProcessor.h"
#include "parameters/ModulationTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
using namespace modulation;

constexpr double rate = 48000.0;

// One processor whose voices render together, one whose voices render one at a time. On the
// baseline instruction set a lane computes exactly what the scalar code computes, so the two
// must agree bit for bit.
struct TwoWays
{
    TwoWays()
    {
        processors[1]->getSynthesizer().setVoicesRenderTogether(false);
        for (auto& p : processors)
            p->prepareToPlay(rate, 600);
    }

    template <typename F>
    void forBoth(F f)
    {
        for (auto& p : processors)
            f(*p);
    }

    // Renders a block through both and returns the first sample that differs, or -1.
    int render(int length, const std::vector<juce::MidiMessage>& events, const std::vector<int>& positions)
    {
        std::array<juce::AudioBuffer<float>, 2> buffers { juce::AudioBuffer<float>(2, length), juce::AudioBuffer<float>(2, length) };
        for (size_t p = 0; p < 2; ++p)
        {
            juce::MidiBuffer midi;
            for (size_t e = 0; e < events.size(); ++e)
                midi.addEvent(events[e], positions[e]);
            buffers[p].clear();
            processors[p]->processBlock(buffers[p], midi);
        }
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                if (buffers[0].getSample(channel, i) != buffers[1].getSample(channel, i))
                    return i;
        heard = heard || buffers[0].getMagnitude(0, length) > 1.0e-3f;
        return -1;
    }

    const dsp::simd::ScopedInstructionSetLimit baseline { dsp::simd::InstructionSet::Sse2 };
    std::array<std::unique_ptr<OndrelAudioProcessor>, 2> processors { std::make_unique<OndrelAudioProcessor>(),
                                                                      std::make_unique<OndrelAudioProcessor>() };
    bool heard = false;
};

juce::MidiMessage on(int note) { return juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(90)); }
juce::MidiMessage off(int note) { return juce::MidiMessage::noteOff(1, note); }
} // namespace

// Notes that start and stop inside blocks, voices stolen once all 32 play, stereo unison
// copies next to mono voices, per-sample filter controls, and the filter type changing
// between blocks while voices ring: every sample as when each voice renders alone.
TEST(VoicesTogether, SoundExactlyAsVoicesRenderedOneAtATime)
{
    TwoWays two;
    // Unison copies share the envelopes but not the oscillators: targets fed by envelopes
    // alone are computed once per voice, the others per copy.
    two.forBoth([](OndrelAudioProcessor& p) {
        p.addModulation(FilterCutoff, Envelope1 + 1, 0.4f);
        p.setParameter(params::filter_resonance, 0.8f);
        p.setParameter(params::unison_voices, 0.02f);
        p.setParameter(params::unison_spread, 0.3f);
        for (int k = 0; k < params::numOscillatorSlots; ++k)
            p.setParameter(params::osc_volume(k), 0.4f);
        p.addModulation(oscillatorTarget(0, TuneField), Envelope1 + 1, 0.1f);
        p.addModulation(oscillatorTarget(0, SyncField), Envelope1 + 2, 0.3f);
        p.addModulation(oscillatorTarget(1, FineTuneField), Envelope1 + 1, 0.5f);
        p.addModulation(oscillatorTarget(2, PulseWidthField), Envelope1 + 1, 0.4f);
        p.addModulation(oscillatorTarget(2, VolumeField), Envelope1 + 3, 0.2f);
        p.addModulation(oscillatorTarget(2, TuneField), Oscillator1, 0.05f);
    });

    int note = 30;
    for (int block = 0; block < 40; ++block)
    {
        std::vector<juce::MidiMessage> events;
        std::vector<int> positions;
        const int length = block % 3 == 0 ? 600 : 313;
        // Three notes start in every block, at odd places; older notes stop.
        for (int k = 0; k < 3; ++k)
        {
            events.push_back(on(note));
            positions.push_back((97 * (block + k)) % length);
            if (note >= 40 && (block + k) % 2 == 0)
            {
                events.push_back(off(note - 10));
                positions.push_back((53 * (block + k)) % length);
            }
            note = note >= 100 ? 30 : note + 1;
        }
        if (block == 8)
            two.forBoth([](OndrelAudioProcessor& p) { p.addModulation(oscillatorTarget(0, TuneField), Envelope1 + 1, -0.2f); });
        if (block == 12)
            two.forBoth([](OndrelAudioProcessor& p) { p.setParameter(params::unison_voices, 0.04f); });
        if (block == 20)
            two.forBoth([](OndrelAudioProcessor& p) { p.setFilterType(filter::DiodeLadderLowPass); });
        if (block == 27)
            two.forBoth([](OndrelAudioProcessor& p) { p.setFilterType(filter::StateVariableBandPass); });
        if (block == 33)
            two.forBoth([](OndrelAudioProcessor& p) { p.setParameter(params::filter_overdrive, 0.6f); p.addModulation(FilterDrive, Envelope1 + 1, 0.3f); });

        ASSERT_EQ(two.render(length, events, positions), -1) << "block " << block;
    }
    EXPECT_TRUE(two.heard);
}
