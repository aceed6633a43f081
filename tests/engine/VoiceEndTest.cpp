// A voice that ends must not click: once its amplitude envelope is over, what follows the
// envelope in the voice (the DC removal) rings out before the voice is freed. Measured on the
// processor's output across the keyboard, every filter model and short to long releases.

#include "dsp/FilterType.h"
#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

struct NoteEnd
{
    float largestStep = 0.0f; // after the envelope's end, in full scale
    bool voiceFreed = false;
};

// The jump of a sample away from the straight line through the two before it. A sound that
// decays smoothly (a DC offset dying away) moves a little every sample and barely leaves that
// line; a voice cut off leaves it by the whole level it had.
float stepAt(const float* x, int i)
{
    return std::abs(x[i] - 2.0f * x[i - 1] + x[i - 2]);
}

bool anyEnvelopeSounding(OndrelAudioProcessor& processor)
{
    for (int v = 0; v < OndrelAudioProcessor::numVoices; ++v)
        if (processor.getVoice(v).getEnvelope(0).isActive())
            return true;
    return false;
}

bool anyVoicePlaying(OndrelAudioProcessor& processor)
{
    for (int v = 0; v < OndrelAudioProcessor::numVoices; ++v)
        if (processor.getVoice(v).getCurrentNote() != -1)
            return true;
    return false;
}

// One note, held for 0.15 s, then released; renders until the voice is free and 20 ms more.
// The largest step is looked for from 0.5 ms after the block in which the envelope ended: the
// envelope's own end (however short its release) and the decimation filter's answer to it
// (below -200 dB after 0.5 ms) are over by then.
NoteEnd playNote(int note, int filterType, float release, float unison)
{
    OndrelAudioProcessor processor;
    processor.setFilterType(filterType);
    processor.setParameter(params::filter_cutoff, 0.6f);
    processor.setParameter(params::filter_resonance, 0.3f);
    processor.setParameter(params::filter_overdrive, 0.3f);
    processor.setParameter(params::env_release(0), release);
    processor.setParameter(params::unison_voices, unison);
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);

    const int noteOff = static_cast<int>(0.15 * rate);
    const int settle = static_cast<int>(0.0005 * rate);
    const int afterFree = static_cast<int>(0.02 * rate);
    const int limit = static_cast<int>(12.0 * rate);

    std::vector<float> left, right;
    juce::AudioBuffer<float> buffer(2, block);
    int measureFrom = -1, freedAt = -1;
    for (int start = 0; start < limit && (freedAt < 0 || start < freedAt + afterFree); start += block)
    {
        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
        if (start <= noteOff && noteOff < start + block)
            midi.addEvent(juce::MidiMessage::noteOff(1, note), noteOff - start);
        processor.processBlock(buffer, midi);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        right.insert(right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
        if (start > noteOff && measureFrom < 0 && !anyEnvelopeSounding(processor))
            measureFrom = start + block + settle;
        if (measureFrom >= 0 && freedAt < 0 && !anyVoicePlaying(processor))
            freedAt = start + block;
    }

    NoteEnd end;
    end.voiceFreed = freedAt >= 0;
    for (int i = juce::jmax(2, measureFrom); measureFrom >= 0 && i < static_cast<int>(left.size()); ++i)
        end.largestStep = juce::jmax(end.largestStep, stepAt(left.data(), i), stepAt(right.data(), i));
    return end;
}

float decibels(float gain)
{
    return gain > 0.0f ? 20.0f * std::log10(gain) : -200.0f;
}
} // namespace

// One case per filter model: the table is long, and as cases they share the cores.
class VoiceEndByFilter : public ::testing::TestWithParam<int>
{
};

TEST_P(VoiceEndByFilter, FreeingAVoiceMakesNoStep)
{
    constexpr float largestAllowedDb = -90.0f;
    const int notes[] = { 24, 36, 48, 60, 72, 84, 96, 108 };
    // Release times from the shortest there is to 8 s.
    const float releases[] = { 0.0f, 0.072f, 0.2f, 0.5f, 1.0f };
    const int type = GetParam();

    float worstDb = -200.0f;
    std::string worstCase;
    for (int note : notes)
        for (float release : releases)
        {
            // The lowest and highest notes also in unison, whose copies fill both channels.
            const bool stereoToo = note == notes[0] || note == 108;
            for (float unison : { 0.0f, 0.02f })
            {
                if (unison > 0.0f && !stereoToo)
                    continue;
                const auto end = playNote(note, type, release, unison);
                const std::string name = std::string(filter::typeMenuTexts[static_cast<size_t>(type)]) + ", note " + std::to_string(note)
                                         + ", release " + std::to_string(release) + (unison > 0.0f ? ", unison 3" : "");
                EXPECT_TRUE(end.voiceFreed) << name;
                const float db = decibels(end.largestStep);
                EXPECT_LE(db, largestAllowedDb) << name;
                if (db > worstDb)
                {
                    worstDb = db;
                    worstCase = name;
                }
            }
        }
    std::printf("largest step after a note's end: %.1f dBFS (%s)\n", static_cast<double>(worstDb), worstCase.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryFilterModel, VoiceEndByFilter, ::testing::Range(0, filter::numTypes),
                         [](const ::testing::TestParamInfo<int>& info)
                         {
                             std::string name = filter::typeMenuTexts[static_cast<size_t>(info.param)];
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
