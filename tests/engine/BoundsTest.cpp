// Drives the processor with every parameter at its extremes and at random values, under a
// random performance in random block sizes, the way a careless host and a wild patch would:
// the output must stay finite and bounded, and processBlock must never allocate.

#include "dsp/FilterType.h"
#include "engine/OndrelSynthesizer.h"
#include "engine/PluginProcessor.h"
#include "oscillators/ClassicOscillator.h"
#include "parameters/ModulationNames.h"
#include "parameters/ModulationTypes.h"
#include "parameters/ParameterTable.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <tuple>

namespace
{
constexpr int maxBlock = 4096;
constexpr int blocksPerRun = 400;

// +60 dBFS: far above anything musical, far below a fault. The loudest legitimate output is
// 32 voices of three full-scale slots each through a self-oscillating, overdriven filter
// (about 20 per voice at most), halved by the output gain: near 1000 only if every voice
// peaked at once, which random notes never do (the wildest runs here stay near 500). A filter
// or feedback path gone unstable passes this within a block; a level or envelope read out of
// range overshoots it by orders of magnitude.
constexpr float sanePeak = 1000.0f;

enum class Values
{
    // The whole table at 0: an empty patch, silent by design.
    AllZero,
    // The whole table at 1, but for the slot types: at 1 they select a type that renders
    // nothing yet, so they stay classic for every other maximum to be heard.
    AllOne,
    // The default patch with each parameter in turn at 0, at 1 and back.
    EachAtZeroAndOne,
    Random,
};

using Run = std::tuple<Values, double>;

void PrintTo(Values values, std::ostream* out)
{
    static const char* const names[] = { "AllZero", "AllOne", "EachAtZeroAndOne", "Random" };
    *out << names[static_cast<int>(values)];
}

std::string runName(const ::testing::TestParamInfo<Run>& info)
{
    std::ostringstream name;
    PrintTo(std::get<0>(info.param), &name);
    return name.str() + "_" + std::to_string(static_cast<int>(std::get<1>(info.param)));
}

bool isSlotType(int index)
{
    for (int slot = 0; slot < params::numOscillatorSlots; ++slot)
        if (index == params::osc_type(slot))
            return true;
    return false;
}

class TempoPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    juce::int64 position = 0;
    double rate = 48000.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setTimeInSamples(position);
        info.setPpqPosition(static_cast<double>(position) / rate * bpm / 60.0);
        info.setIsPlaying(true);
        return info;
    }
};

class Bounds : public ::testing::TestWithParam<Run>
{
protected:
    Bounds()
    {
        processor = std::make_unique<OndrelAudioProcessor>();
    }

    // Uniform values hit a choice parameter's few valid steps (0, 0.01, 0.02 ...) almost
    // never; half the draws are such steps, so unison counts, shapes and modes get played.
    float randomValue()
    {
        return random.nextBool() ? random.nextFloat() : 0.01f * static_cast<float>(random.nextInt(9));
    }

    void setEveryParameter(Values values)
    {
        for (int index = 0; index < kNumParameters; ++index)
        {
            if (values == Values::AllZero)
                processor->setParameter(index, 0.0f);
            else if (values == Values::AllOne)
                processor->setParameter(index, isSlotType(index) ? 0.0f : 1.0f);
            else if (values == Values::Random)
                setRandomly(index);
        }
    }

    // Most slots stay classic, the one type that renders yet.
    void setRandomly(int index)
    {
        processor->setParameter(index, isSlotType(index) && random.nextInt(4) > 0 ? 0.0f : randomValue());
    }

    void randomPatchSettings()
    {
        for (int slot = 0; slot < params::numOscillatorSlots; ++slot)
            processor->setClassicShape(slot, random.nextInt(ClassicOscillator::kNumShapes));
        processor->setFilterType(random.nextInt(filter::numTypes));
    }

    // Targets and sources a little beyond the valid ranges too: the matrix must refuse them.
    void randomMatrixChange()
    {
        const int target = random.nextInt(modulation::numTargets + 10) - 5;
        const int source = random.nextInt(modulation::ModWheel + 4) - 2;
        if (random.nextInt(4) == 0)
            processor->removeModulation(target, source);
        else
            processor->addModulation(target, source, 2.0f * random.nextFloat() - 1.0f);
        if (random.nextInt(4) == 0)
            processor->addAuxModulation(random.nextInt(params::numAuxControllers), random.nextInt(kNumAuxModulatableParameters));
    }

    // Between blocks, as a host's other threads would: these may allocate.
    void changeSomethingBetweenBlocks(Values values)
    {
        if (random.nextInt(6) == 0)
            processor->getSynthesizer().setNoteMode(random.nextInt(3));
        if (random.nextInt(3) == 0)
            randomMatrixChange();
        if (random.nextInt(8) == 0)
            randomPatchSettings();
        if (values == Values::Random)
            for (int i = random.nextInt(4); --i >= 0;)
                setRandomly(random.nextInt(kNumParameters));
    }

    juce::MidiMessage randomMessage()
    {
        const int channel = 1 + random.nextInt(16);
        const int kind = random.nextInt(100);
        if (kind < 35)
            return juce::MidiMessage::noteOn(channel, random.nextInt(128), static_cast<juce::uint8>(1 + random.nextInt(127)));
        if (kind < 55)
            return juce::MidiMessage::noteOff(channel, random.nextInt(128));
        if (kind < 60)
            return juce::MidiMessage::noteOn(channel, random.nextInt(128), static_cast<juce::uint8>(0)); // a note-off too
        if (kind < 75)
            return juce::MidiMessage::pitchWheel(channel, random.nextInt(16384));
        if (kind < 88)
            return juce::MidiMessage::controllerEvent(channel, 1, random.nextInt(128)); // mod wheel
        if (kind < 92)
            return juce::MidiMessage::allNotesOff(channel);
        return juce::MidiMessage::controllerEvent(channel, random.nextInt(128), random.nextInt(128));
    }

    // System exclusive of any length: a message longer than eight bytes is one that a
    // careless reader copies onto the heap.
    juce::MidiMessage randomSysEx()
    {
        std::vector<juce::uint8> body(static_cast<size_t>(1 + random.nextInt(300)));
        for (auto& byte : body)
            byte = static_cast<juce::uint8>(random.nextInt(128));
        return juce::MidiMessage::createSysExMessage(body.data(), static_cast<int>(body.size()));
    }

    void fillMidi(juce::MidiBuffer& midi, int length)
    {
        midi.clear();
        for (int i = random.nextInt(4); --i >= 0;)
            midi.addEvent(random.nextInt(8) == 0 ? randomSysEx() : randomMessage(), random.nextInt(length));
        // Now and then far more MIDI than any buffer the render could keep: 100 KB and more.
        if (random.nextInt(60) == 0)
            for (int i = 0; i < 12000; ++i)
                midi.addEvent(i % 16 == 0 ? randomSysEx() : randomMessage(), random.nextInt(length));
    }

    void renderRandomBlock(Values values)
    {
        changeSomethingBetweenBlocks(values);
        // Mostly short blocks, as hosts use, with the occasional long one.
        const int length = random.nextInt(5) == 0 ? 1 + random.nextInt(maxBlock) : 1 + random.nextInt(512);
        fillMidi(midi, length);
        buffer.setSize(2, length, false, false, true);
        // A sample the processor forgot to write stays not-a-number.
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), std::numeric_limits<float>::quiet_NaN(), length);

        {
            const ScopedAllocationCounter counter;
            processor->processBlock(buffer, midi);
            if (counter.count() > 0 && firstAllocatingBlock < 0)
                firstAllocatingBlock = blocksRendered;
            allocations += counter.count();
        }
        playHead.position += length;

        for (int channel = 0; channel < 2; ++channel)
        {
            const float* samples = buffer.getReadPointer(channel);
            for (int i = 0; i < length; ++i)
            {
                ASSERT_TRUE(std::isfinite(samples[i])) << "block " << blocksRendered << ", channel " << channel << ", sample " << i;
                peak = juce::jmax(peak, std::abs(samples[i]));
            }
        }
        ASSERT_LE(peak, sanePeak) << "block " << blocksRendered;
        ++blocksRendered;
    }

    juce::Random random;
    TempoPlayHead playHead; // outlives the processor that points at it
    std::unique_ptr<OndrelAudioProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, maxBlock };
    juce::MidiBuffer midi;
    long allocations = 0;
    int blocksRendered = 0;
    int firstAllocatingBlock = -1;
    float peak = 0.0f;
};
} // namespace

TEST_P(Bounds, OutputStaysFiniteAndBoundedAndTheRenderNeverAllocates)
{
    const auto [values, rate] = GetParam();
    random.setSeed(static_cast<juce::int64>(rate) * 10 + static_cast<int>(values));

    playHead.rate = rate;
    playHead.bpm = 40.0 + random.nextInt(200);
    processor->setPlayHead(&playHead);

    setEveryParameter(values);
    randomPatchSettings();
    processor->prepareToPlay(rate, maxBlock);

    if (values == Values::EachAtZeroAndOne)
    {
        for (int index = 0; index < kNumParameters && !HasFatalFailure(); ++index)
        {
            SCOPED_TRACE(parameterName(index));
            const float before = processor->getParameter(index);
            for (const float extreme : { 0.0f, 1.0f })
            {
                processor->setParameter(index, extreme);
                renderRandomBlock(values);
            }
            processor->setParameter(index, before);
        }
    }
    else
    {
        for (int block = 0; block < blocksPerRun && !HasFatalFailure(); ++block)
            renderRandomBlock(values);
    }

    EXPECT_EQ(allocations, 0) << "first in block " << firstAllocatingBlock << " (ONDREL_TRACE_ALLOCATIONS=1 prints where)";
}

INSTANTIATE_TEST_SUITE_P(Runs, Bounds,
                         ::testing::Combine(::testing::Values(Values::AllZero, Values::AllOne, Values::EachAtZeroAndOne, Values::Random),
                                            ::testing::Values(44100.0, 48000.0, 96000.0)),
                         runName);
