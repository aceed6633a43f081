// Renders fixed performances through the same driver as `ondrel render` and compares them with
// references stored beside this file. A difference means the sound changed: if the change was
// intended, regenerate the references (scripts/regenerate-golden) and commit them with it.

#include "CommandLine.h"
#include "OfflineRender.h"

#include "dsp/FilterType.h"
#include "engine/OndrelSynthesizer.h"
#include "engine/PluginProcessor.h"
#include "oscillators/ClassicOscillator.h"
#include "parameters/ModulationTypes.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double goldenRate = 48000.0;

// The largest sample difference from a reference that still counts as the same sound.
//
// With one compiler and instruction set the engine is deterministic (the normal and the
// sanitizer builds agree bit for bit), so a render equals its reference up to the reference's
// own 16-bit storage: at most one step, 3.1e-5. Another compiler, optimisation level or fused
// multiply-add rounds single operations differently, by about 1e-7 relative, which the short
// renders here keep far below 1e-3; a render whose oscillator increment itself rounds
// differently would drift in phase over a long note, and then needs new references on that
// platform. A real sound change is far larger: a 0.1 dB level change moves a 0.3 peak by
// 3.5e-3, and a cutoff moved by a tenth of a percent of its range already moves these
// renders by 2e-3 to 6e-3, a 0.001 change of glide or sync by 0.2.
// 2^-10 (about -60 dBFS, 32 steps of the 16-bit reference) sits between the two.
constexpr float tolerance = 1.0f / 1024.0f;

struct Modulation
{
    int target;
    int source;
    float amount;
};

// Everything a case sets up before the render. `settings` are what `ondrel render --set`
// takes; the rest are patch settings the command line cannot express yet.
struct GoldenCase
{
    GoldenCase(std::string caseName, juce::MidiMessageSequence (*play)(), std::vector<std::string> cliSettings, double tail = 0.5)
        : name(std::move(caseName)), performance(play), settings(std::move(cliSettings)), tailSeconds(tail)
    {
    }

    std::string name;
    juce::MidiMessageSequence (*performance)();
    std::vector<std::string> settings;
    double tailSeconds;
    std::vector<Modulation> modulations;
    int filterType = -1; // -1 leaves the default patch's
    int slot0Shape = -1;
    int noteMode = OndrelSynthesizer::Polyphonic;
};

void PrintTo(const GoldenCase& c, std::ostream* out)
{
    *out << c.name;
}

void addNote(juce::MidiMessageSequence& sequence, int note, double on, double off, float velocity = 0.8f)
{
    sequence.addEvent(juce::MidiMessage::noteOn(1, note, velocity).withTimeStamp(on));
    sequence.addEvent(juce::MidiMessage::noteOff(1, note).withTimeStamp(off));
}

juce::MidiMessageSequence sorted(juce::MidiMessageSequence sequence)
{
    sequence.updateMatchedPairs();
    sequence.sort();
    return sequence;
}

// What `ondrel render -o OUT.wav` plays without a MIDI file, at its default tempo and tail.
juce::MidiMessageSequence demo()
{
    return demoPhrase(RenderSettings {}.bpm);
}

// A chord pressed top note first, then released bottom up, with one legato note between.
// Three keys pressed at once, released one by one: the monophonic voice falls back to the most
// recently pressed key still held, by the order the note-ons arrived in.
juce::MidiMessageSequence monophonicChord()
{
    juce::MidiMessageSequence sequence;
    addNote(sequence, 67, 0.0, 1.5);
    addNote(sequence, 64, 0.0, 0.7);
    addNote(sequence, 60, 0.0, 0.35);
    addNote(sequence, 55, 1.0, 1.25);
    return sorted(sequence);
}

juce::MidiMessageSequence twoNotes()
{
    juce::MidiMessageSequence sequence;
    addNote(sequence, 45, 0.0, 0.6);
    addNote(sequence, 52, 0.7, 1.2);
    return sorted(sequence);
}

juce::MidiMessageSequence bassNote()
{
    juce::MidiMessageSequence sequence;
    addNote(sequence, 36, 0.0, 0.6, 1.0f);
    addNote(sequence, 43, 0.3, 0.9, 0.7f);
    return sorted(sequence);
}

const std::vector<std::string> secondEnvelopeSweep { "env 1 attack=0.05", "env 1 decay=0.3", "env 1 sustain=0.1", "env 1 release=0.2" };

std::vector<std::string> withSweep(std::vector<std::string> settings)
{
    settings.insert(settings.end(), secondEnvelopeSweep.begin(), secondEnvelopeSweep.end());
    return settings;
}

std::vector<GoldenCase> goldenCases()
{
    using namespace modulation;
    const Modulation syncByEnvelope { oscillatorTarget(0, SyncField), envelopeSource(1), 0.6f };
    const Modulation cutoffByEnvelope { FilterCutoff, envelopeSource(1), 0.6f };

    std::vector<GoldenCase> cases;
    cases.push_back({ "demo", demo, {}, RenderSettings {}.tailSeconds });

    // The demo through each effect at a setting that shows its character.
    const double tail = RenderSettings {}.tailSeconds;
    cases.push_back({ "effect_saturation_quad_tube", demo, { "saturation amount=0.4", "saturation type=0.04" }, tail });
    cases.push_back({ "effect_chorus", demo, { "chorus mix=0.7", "chorus flange depth=0.6" }, tail });
    cases.push_back({ "effect_echo", demo, { "echo mix=0.4", "echo time=0.375", "echo feedback=0.5" }, tail });
    cases.push_back({ "effect_reverb", demo, { "reverb mix=0.4", "reverb size=0.7", "reverb ducking=0.3" }, tail });
    cases.push_back({ "effect_compressor", demo, { "403=1", "param_402=0.3", "param_399=0.2" }, tail });

    GoldenCase unison { "monophonic_unison_glide", monophonicChord, { "368=0.04", "369=0.6", "glide=0.35" } };
    unison.slot0Shape = ClassicOscillator::Saw;
    unison.noteMode = OndrelSynthesizer::Monophonic;
    cases.push_back(unison);

    GoldenCase sync { "self_sync_by_envelope", twoNotes, withSweep({ "osc 0 sync=0.25" }) };
    sync.slot0Shape = ClassicOscillator::Saw;
    sync.modulations = { syncByEnvelope };
    cases.push_back(sync);

    for (int type = filter::TransistorLadderLowPass; type < filter::numTypes; ++type)
    {
        GoldenCase sweep { "filter_" + std::to_string(type) + "_envelope_sweep", bassNote,
                           withSweep({ "cutoff=0.3", "resonance=0.85", "overdrive=0.3", "osc 0 volume=0.5" }) };
        sweep.slot0Shape = ClassicOscillator::Saw;
        sweep.filterType = type;
        sweep.modulations = { cutoffByEnvelope };
        cases.push_back(sweep);
    }
    return cases;
}

juce::File referenceFile(const std::string& name)
{
    return juce::File(ONDREL_SOURCE_DIR).getChildFile("tests/golden").getChildFile(name + ".flac");
}

bool regenerating()
{
    const char* flag = std::getenv("ONDREL_REGENERATE_GOLDEN");
    return flag != nullptr && std::string(flag) == "1";
}

juce::AudioBuffer<float> render(const GoldenCase& c)
{
    OndrelAudioProcessor processor;
    if (c.slot0Shape >= 0)
        processor.setClassicShape(0, c.slot0Shape);
    if (c.filterType >= 0)
        processor.setFilterType(c.filterType);
    for (const auto& m : c.modulations)
        processor.addModulation(m.target, m.source, m.amount);
    processor.getSynthesizer().setNoteMode(c.noteMode);

    RenderSettings settings;
    settings.sampleRate = goldenRate;
    settings.tailSeconds = c.tailSeconds;
    for (const auto& setting : c.settings)
        settings.parameters.push_back(parseParameterSetting(setting));
    return renderPerformance(processor, c.performance(), settings).audio;
}

void writeReference(const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE(stream, nullptr) << file.getFullPathName();
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer(flac.createWriterFor(stream.get(), goldenRate, 2, 16, {}, 8));
    ASSERT_NE(writer, nullptr);
    stream.release(); // the writer owns it now
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

struct Reference
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

Reference readReference(const juce::File& file)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader(flac.createReaderFor(file.createInputStream().release(), true));
    Reference reference;
    if (reader == nullptr)
        return reference;
    reference.sampleRate = reader->sampleRate;
    reference.audio.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&reference.audio, 0, static_cast<int>(reader->lengthInSamples), 0, true, true);
    return reference;
}

class GoldenRender : public ::testing::TestWithParam<GoldenCase>
{
};
} // namespace

TEST_P(GoldenRender, MatchesItsReference)
{
    const GoldenCase& c = GetParam();
    const auto audio = render(c);
    const auto file = referenceFile(c.name);

    // The reference holds 16-bit samples: a render reaching full scale would be clipped there.
    ASSERT_LT(audio.getMagnitude(0, audio.getNumSamples()), 0.99f) << "lower the level of the case";

    if (regenerating())
    {
        writeReference(file, audio);
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName() << " is missing: run scripts/regenerate-golden";
    const auto reference = readReference(file);
    ASSERT_EQ(reference.sampleRate, goldenRate);
    ASSERT_EQ(reference.audio.getNumChannels(), 2);
    ASSERT_EQ(reference.audio.getNumSamples(), audio.getNumSamples()) << "the performance's length changed";

    float worst = 0.0f;
    int worstChannel = 0;
    int worstSample = 0;
    double squares = 0.0;
    for (int channel = 0; channel < 2; ++channel)
    {
        const float* rendered = audio.getReadPointer(channel);
        const float* expected = reference.audio.getReadPointer(channel);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float difference = std::abs(rendered[i] - expected[i]);
            squares += static_cast<double>(difference) * difference;
            if (difference > worst)
            {
                worst = difference;
                worstChannel = channel;
                worstSample = i;
            }
        }
    }
    const double rmsDifference = std::sqrt(squares / (2.0 * audio.getNumSamples()));
    EXPECT_LE(worst, tolerance) << "largest difference on channel " << worstChannel << " at " << worstSample / goldenRate
                                << " s: rendered " << audio.getSample(worstChannel, worstSample) << ", reference "
                                << reference.audio.getSample(worstChannel, worstSample) << "; rms difference " << rmsDifference
                                << ". If the change is intended, run scripts/regenerate-golden.";
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenRender, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });
