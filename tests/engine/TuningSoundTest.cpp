/*
 * Checks that a scale and keyboard mapping loaded as text change what the whole processor plays.
 * The fixture sets the processor to one sine oscillator with the other two muted. It renders timed
 * MIDI through the support helpers and measures a held key's pitch in cents against an expected
 * frequency. The tests cover equal and just scales, keys the mapping leaves unmapped, glide and
 * unison around tuned pitches, and broken files refused with their line while the playing tuning
 * stays. They also cover a tuning kept through saved state and presets, renders that allocate
 * nothing after a tuning change, and a loader thread changing tuning and MPE while blocks render.
 */
#include "engine/FrequencyTable.h"
#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/Rendering.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace modulation;

// Builds a scale of n equal steps: description, count, n−1 degrees in cents with five decimals,
// then 2/1 as the octave. For n = 19 the first degree is 63.15789. The decimal point is what makes
// a degree read as cents rather than as a ratio.
std::string equalDivisions(int n)
{
    std::string text = std::to_string(n) + " equal divisions of the octave\n" + std::to_string(n) + "\n";
    for (int k = 1; k < n; ++k)
        text += juce::String(1200.0 * k / n, 5).toStdString() + "\n";
    return text + "2/1\n";
}

// Seven degrees of a just major scale after the count; the closing 2/1 is the octave that repeats
// them.
const std::string justMajor = "Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";
// White keys from middle C, A above it at 440 Hz, black keys silent.
const std::string whiteKeys = "12\n0\n127\n60\n69\n440.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";

double cents(double measured, double expected)
{
    return 1200.0 * std::log2(measured / expected);
}

// Sines through the whole processor, no filter.
class TunedSound : public ::testing::Test
{
protected:
    // Block length used by every render in these tests.
    static constexpr int block = 256;

    // Oscillators 1 and 2 are muted and oscillator 0 plays a sine, so each voice is a single tone
    // whose pitch the spectrum search can find.
    void prepare(OndrelAudioProcessor& p, double rate)
    {
        testsupport::prepare(p, { rate, block });
        p.setClassicShape(0, ClassicOscillator::Sine);
        p.setFilterType(0);
        p.setParameter(params::osc_volume(1), 0.0f);
        p.setParameter(params::osc_volume(2), 0.0f);
    }

    // Renders the timed events for `seconds` at `rate`, in blocks of `block` samples.
    static testsupport::StereoTake perform(OndrelAudioProcessor& p, const std::vector<testsupport::TimedMidi>& events, double seconds, double rate)
    {
        return testsupport::render(p, { rate, block }, events, seconds);
    }

    // Cuts the samples between two times, in seconds, out of a channel.
    static std::vector<float> slice(const std::vector<float>& x, double from, double to, double rate) { return testsupport::slice(x, from, to, rate); }

    // Note on, MIDI channel 1, velocity 100.
    static juce::MidiMessage on(int note) { return juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)); }

    // The pitch of one held key, in cents from `expectedHz`.
    double playedCents(OndrelAudioProcessor& p, int key, double expectedHz, double rate)
    {
        // The key is held 0.6 s in a 1.2 s render. Only 0.1 to 0.6 s is measured, which leaves out
        // the attack and the release.
        const auto out = perform(p, { { 0.0, on(key) }, { 0.6, juce::MidiMessage::noteOff(1, key) } }, 1.2, rate);
        // The search window of ±3 % spans about −53 to +51 cents. The equal-tempered semitone (100
        // cents) and a 19-step (63 cents) both fall outside it, so a neighbouring pitch cannot be
        // picked by mistake.
        const double hz = testsupport::toneFrequencyHz(slice(out.left, 0.1, 0.6, rate), rate, expectedHz * 0.97, expectedHz * 1.03);
        return cents(hz, expectedHz);
    }

    // Shared by the tests that use one rate; the first test makes its own instance for each rate.
    OndrelAudioProcessor processor;
};
} // namespace

TEST_F(TunedSound, EqualAndJustScalesSoundAtTheirFrequencies)
{
    // Middle C in twelve-tone equal temperament with A at 440 Hz; the 19-step cases start from it.
    const double c4 = 261.6255653005986;
    // The map sends key 69 to degree 5 (5/3) at 440 Hz, so degree 0 on key 60 is 440·3/5 = 264 Hz.
    const double justC = 440.0 * 3.0 / 5.0;
    struct Case
    {
        const std::string* scale;
        std::optional<std::string> keymap;
        int key;
        double hz;
    };
    const std::string nineteen = equalDivisions(19);
    const std::optional<std::string> none;
    // Key 79 is 19 steps up and one octave. Key 83 is 23 keys above 60: one octave up, map slot
    // 11, degree 6 (15/8). Key 50 is 10 keys below 60: one octave down, map slot 2, degree 1
    // (9/8).
    const Case cases[] = {
        { &nineteen, none, 60, c4 },
        { &nineteen, none, 61, c4 * std::exp2(1.0 / 19) },
        { &nineteen, none, 71, c4 * std::exp2(11.0 / 19) },
        { &nineteen, none, 79, 2 * c4 },
        { &nineteen, none, 45, c4 * std::exp2(-15.0 / 19) },
        { &justMajor, whiteKeys, 60, justC },
        { &justMajor, whiteKeys, 64, justC * 5 / 4 },
        { &justMajor, whiteKeys, 67, justC * 3 / 2 },
        { &justMajor, whiteKeys, 69, 440.0 },
        { &justMajor, whiteKeys, 83, justC * 15 / 8 * 2 },
        { &justMajor, whiteKeys, 50, justC * 9 / 8 / 2 },
    };
    // Two rates, so the tuned pitch is shown not to depend on the sample rate.
    for (const double rate : { 44100.0, 96000.0 })
    {
        OndrelAudioProcessor instance;
        prepare(instance, rate);
        for (const auto& c : cases)
        {
            // An empty string means the tuning was accepted; each case loads its tuning again
            // before playing.
            ASSERT_EQ(instance.setTuning(*c.scale, c.keymap, "test.scl", "test.kbm"), "");
            EXPECT_NEAR(playedCents(instance, c.key, c.hz, rate), 0.0, 0.5) << rate << " Hz, key " << c.key;
        }
    }
}

// Keys 61 and 66 fall on map slots 1 and 6, which are 'x'. They must give no sound and take no
// voice.
TEST_F(TunedSound, KeysTheMappingLeavesOutAreSilent)
{
    const double rate = 48000.0;
    prepare(processor, rate);
    ASSERT_EQ(processor.setTuning(justMajor, whiteKeys, "just.scl", "white.kbm"), "");
    const auto out = perform(processor, { { 0.0, on(61) }, { 0.0, on(66) } }, 0.3, rate);
    EXPECT_EQ(*std::max_element(out.left.begin(), out.left.end()), 0.0f);
    for (int i = 0; i < OndrelAudioProcessor::numVoices; ++i)
        EXPECT_EQ(processor.getVoice(i).getCurrentNote(), -1);
}

TEST_F(TunedSound, GlideAndUnisonDetuneWorkAroundTheTunedPitches)
{
    const double rate = 48000.0;
    prepare(processor, rate);
    // Without a keymap the 19 steps are heard around key 60 at c4, as the first test's cases show.
    ASSERT_EQ(processor.setTuning(equalDivisions(19), std::nullopt, "19.scl"), "");
    const double c4 = 261.6255653005986;

    // A legato glide ends on the tuned key, not on its equal-tempered neighbour.
    processor.getSynthesizer().setNoteMode(OndrelSynthesizer::Monophonic);
    // Monophonic mode with glide, and the second note arrives while the first is held, so the
    // pitch slides from key 60 to key 66.
    processor.setParameter(params::glide, 0.3f);
    const auto glided = perform(processor, { { 0.0, on(60) }, { 0.2, on(66) } }, 1.6, rate);
    // Key 66 is 6 steps of 19, about 325.6 Hz. The window of 300–340 Hz excludes the
    // equal-tempered 370 Hz, and measuring from 1.0 s gives the glide time to finish.
    EXPECT_NEAR(cents(testsupport::toneFrequencyHz(slice(glided.left, 1.0, 1.6, rate), rate, 300.0, 340.0), c4 * std::exp2(6.0 / 19)), 0.0, 0.5);
    // Ends the held note and restores polyphony without glide, so the unison part starts from
    // plain voices.
    perform(processor, { { 0.0, juce::MidiMessage::allNotesOff(1) } }, 0.5, rate);
    processor.getSynthesizer().setNoteMode(OndrelSynthesizer::Polyphonic);
    processor.setParameter(params::glide, 0.0f);

    // Two copies, full spread: the master on the left a little above the tuned key, the copy
    // on the right as far below.
    processor.setParameter(params::unison_voices, 0.01f);
    processor.setParameter(params::unison_spread, 1.0f);
    // At full spread this is 0.025·2.01 = 0.05025, about ±85 cents. The windows (key to 1.1·key on
    // the left, 0.9·key to key on the right) each contain one copy.
    const double spreadOffset = 0.025 * (2.0 + 0.01);
    const double key = c4 * std::exp2(4.0 / 19);
    const auto wide = perform(processor, { { 0.0, on(64) } }, 0.7, rate);
    EXPECT_NEAR(cents(testsupport::toneFrequencyHz(slice(wide.left, 0.1, 0.7, rate), rate, key, key * 1.1), key * (1 + spreadOffset)), 0.0, 0.5);
    EXPECT_NEAR(cents(testsupport::toneFrequencyHz(slice(wide.right, 0.1, 0.7, rate), rate, key * 0.9, key), key * (1 - spreadOffset)), 0.0, 0.5);
}

TEST_F(TunedSound, BrokenFilesAreRefusedByTheirLineAndTheSoundingTuningStays)
{
    const double rate = 48000.0;
    prepare(processor, rate);
    // The temporary file's path is used as a folder for the test files.
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const auto write = [&](const char* name, const std::string& text) {
        const auto file = folder.getChildFile(name);
        // An empty text still makes a file (replaceWithData would delete it).
        file.deleteFile();
        file.create();
        file.appendData(text.data(), text.size());
        return file;
    };
    const auto goodScale = write("good.scl", equalDivisions(19));
    // Map size 0, with key 60 as the reference at middle C, so the 19 steps sound around c4.
    const auto goodMap = write("good.kbm", "0\n0\n127\n60\n60\n261.6255653\n0\n");
    ASSERT_EQ(processor.loadTuningFiles(goodScale, goodMap), "");
    const juce::String sounding = processor.getTuningDescription();
    // The description is the scale's description line, then the scale file name, then the mapping
    // file name.
    EXPECT_EQ(sounding, "19 equal divisions of the octave (good.scl) with good.kbm");

    struct Case
    {
        const char* name;
        std::string text;
        const char* error; // the file, the line, and why
    };
    // The length 12 is given so the zero byte after 2/1 stays in the string; built from the
    // literal alone, the string would end there.
    const std::string null("desc\n1\n2/1\0\n", 12);
    const Case scales[] = {
        { "empty.scl", "", "line 1: the file ends before its description line" },
        { "comments.scl", "! only\n! comments\n", "line 2: the file ends before its description line" },
        { "no-count.scl", "A scale\n", "line 1: the file ends before the number of pitches" },
        { "word-count.scl", "A scale\nseven\n1/1\n", "line 2: 'seven' is not a number of pitches" },
        { "zero-count.scl", "A scale\n0\n", "line 2: a scale needs at least one pitch" },
        { "huge-count.scl", "A scale\n5000\n", "line 2: more than 1024 pitches" },
        { "short.scl", "! short\nA scale\n3\n100.0\n! gap\n200.0\n", "line 6: the file ends after 2 of 3 pitches" },
        { "word.scl", "A scale\n2\n100.0\nfifth\n", "line 4: 'fifth' is neither cents (a number with a '.') nor a ratio" },
        { "zero-denominator.scl", "A scale\n2\n3/0\n2/1\n", "line 3: '3/0' has a zero denominator" },
        { "negative.scl", "A scale\n2\n-3/2\n2/1\n", "line 3: '-3/2' is a negative ratio" },
        { "zero.scl", "A scale\n1\n0/4\n", "line 3: '0/4' is a zero ratio" },
        { "bad-cents.scl", "A scale\n1\n12.5.3\n", "line 3: '12.5.3' is not a number of cents" },
        { "far-cents.scl", "A scale\n1\n1000000000.0\n", "line 3: '1000000000.0' cents is out of range" },
        { "binary.scl", null, "line 3: holds a zero byte" },
    };
    const std::string header = "12\n0\n127\n60\n69\n440.0\n12\n";
    const Case keymaps[] = {
        { "empty.kbm", "", "line 1: the file ends before the map size" },
        { "size.kbm", "twelve\n", "line 1: 'twelve' is not the map size (a whole number from 0 to 1024)" },
        { "last.kbm", "12\n0\n128\n", "line 3: '128' is not the last key (a whole number from 0 to 127)" },
        { "backwards.kbm", "12\n100\n50\n", "line 3: the last key lies below the first" },
        { "no-frequency.kbm", "12\n0\n127\n60\n69\n", "line 5: the file ends before the reference frequency" },
        { "frequency.kbm", "12\n0\n127\n60\n69\n0\n12\n", "line 6: '0' is not a reference frequency" },
        { "octave.kbm", "12\n0\n127\n60\n69\n440.0\n-1\n", "line 7: '-1' is not the formal octave degree" },
        { "degree.kbm", header + "0\n1\n2\n3\ny\n", "line 12: 'y' is neither a scale degree (0 to 100000) nor x" },
        { "reference.kbm", header + "0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n", "line 5: the reference key 69 is not mapped to a degree" },
    };

    // Checks both the description and the sound after the refusals.
    const auto sameTableAsBefore = [&](const char* name) {
        EXPECT_EQ(processor.getTuningDescription(), sounding) << name;
        // The render's table: key 61 still plays one step of 19 above middle C.
        EXPECT_NEAR(playedCents(processor, 61, 261.6255653 * std::exp2(1.0 / 19), rate), 0.0, 0.5) << name;
    };
    for (const auto& c : scales)
    {
        const auto error = processor.loadTuningFiles(write(c.name, c.text), goodMap);
        // rfind with position 0 returns 0 only when the error begins with the prefix that names
        // the file kind and file.
        EXPECT_EQ(error.rfind(std::string("scale '") + c.name + "', ", 0), 0u) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    sameTableAsBefore("scales");
    for (const auto& c : keymaps)
    {
        const auto error = processor.loadTuningFiles(goodScale, write(c.name, c.text));
        EXPECT_EQ(error.rfind(std::string("keyboard mapping '") + c.name + "', ", 0), 0u) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        // Loading the mapping alone must report the same reason.
        EXPECT_NE(processor.loadKeyboardMapping(write(c.name, c.text)).find(c.error), std::string::npos) << c.name;
    }
    sameTableAsBefore("keyboard mappings");
}

TEST_F(TunedSound, APatchCarriesItsTuningAndPerNoteSourcesThroughSaveLoadAndTheHost)
{
    const double rate = 48000.0;
    prepare(processor, rate);
    ASSERT_EQ(processor.setTuning(justMajor, whiteKeys, "just major.scl", "white keys.kbm"), "");
    processor.addModulation(FilterCutoff, Velocity, 0.4f);
    processor.addModulation(oscillatorTarget(0, VolumeField), Pressure, -0.3f);
    processor.addModulation(oscillatorTarget(0, TuneField), Slide, 0.02f);
    // MPE lets the phrase's per-channel pressure, CC 74 and pitch bend reach each note as its own
    // source.
    processor.getSynthesizer().setMpeEnabled(true);

    const std::vector<testsupport::TimedMidi> phrase {
        { 0.0, juce::MidiMessage::noteOn(2, 60, static_cast<juce::uint8>(50)) },
        { 0.0, juce::MidiMessage::noteOn(3, 67, static_cast<juce::uint8>(120)) },
        { 0.1, juce::MidiMessage::channelPressureChange(2, 100) },
        { 0.15, juce::MidiMessage::controllerEvent(3, 74, 20) },
        { 0.2, juce::MidiMessage::pitchWheel(3, 9000) },
        { 0.4, juce::MidiMessage::noteOff(2, 60) },
        { 0.4, juce::MidiMessage::noteOff(3, 67) },
    };
    const auto stateOf = [](OndrelAudioProcessor& p) {
        juce::MemoryBlock block;
        p.getStateInformation(block);
        return block;
    };
    const auto saved = stateOf(processor);
    const auto text = saved.toString();
    // The saved state holds a tuning element.
    EXPECT_TRUE(text.contains("<tuning"));

    // A fresh instance restored by the host, and one loading the same bytes as a preset file.
    OndrelAudioProcessor restored, loaded;
    // Both instances are prepared and given MPE, matching the original before they play the
    // phrase.
    for (auto* p : { &restored, &loaded })
    {
        prepare(*p, rate);
        p->getSynthesizer().setMpeEnabled(true);
    }
    // One instance goes through the host's restore, the other through the preset loader.
    restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_EQ(loaded.loadPatch(saved.getData(), saved.getSize()), "");
    for (auto* p : { &restored, &loaded })
    {
        EXPECT_EQ(p->getTuningDescription(), "Just major (just major.scl) with white keys.kbm");
        // Saving again must give byte-identical state.
        EXPECT_EQ(stateOf(*p), saved) << "saving again gives the same document";
        EXPECT_TRUE(p->getFirstVoice().getModulationList().hasModulation(oscillatorTarget(0, TuneField), Slide));
    }

    // The three play the phrase alike (the random value is not used, so draws cannot differ).
    const auto original = perform(processor, phrase, 0.8, rate);
    // Sample-exact equality with the original's left channel.
    EXPECT_EQ(perform(restored, phrase, 0.8, rate).left, original.left);
    EXPECT_EQ(perform(loaded, phrase, 0.8, rate).left, original.left);

    // An older patch without the element plays twelve-tone equal temperament again.
    const auto plain = juce::File(ONDREL_SOURCE_DIR "/resources/DefaultPatch.ondrelpreset").loadFileAsString().toStdString();
    ASSERT_EQ(loaded.loadPatch(plain.data(), plain.size()), "");
    EXPECT_EQ(loaded.getTuningDescription(), "12-tone equal temperament");
    EXPECT_NEAR(playedCents(loaded, 61, freqtab()[61], rate), 0.0, 0.5);

    // A patch whose tuning does not read is refused whole, and the tuning playing stays.
    const int valueStart = text.indexOf("<tuning scale=\"") + 15;
    const int valueEnd = text.indexOf(valueStart, "\"");
    ASSERT_GT(valueStart, 15);
    // Replaces the stored scale value with the Base64 of a scale whose count line is not a number.
    const auto brokenBytes = text.replaceSection(valueStart, valueEnd - valueStart, juce::Base64::toBase64("A scale\nseven\n")).toStdString();
    // The refusal names the patch's tuning, then the same file-and-line message the file loader
    // gives.
    EXPECT_EQ(restored.loadPatch(brokenBytes.data(), brokenBytes.size()),
              "its tuning does not read: scale 'just major.scl', line 2: 'seven' is not a number of pitches");
    EXPECT_EQ(restored.getTuningDescription(), "Just major (just major.scl) with white keys.kbm");
}

TEST_F(TunedSound, LoadingTuningsAllocatesNothingOnTheRender)
{
    const double rate = 48000.0;
    prepare(processor, rate);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer notes;
    // Eight notes, 48 to 69 in steps of 3, at sample offsets 0 to 7.
    for (int k = 0; k < 8; ++k)
        notes.addEvent(on(48 + 3 * k), k);
    juce::MidiBuffer offs;
    for (int k = 0; k < 8; ++k)
        offs.addEvent(juce::MidiMessage::noteOff(1, 48 + 3 * k), k);
    const std::string scales[] = { equalDivisions(19), justMajor, equalDivisions(31) };
    // A first block before counting, so allocations made while starting up are not counted.
    processor.processBlock(buffer, notes);

    long allocations = 0;
    // Passes cycle through 19 steps, just major and the standard tuning, with whiteKeys on even
    // passes, so each scale is met both with and without the map.
    for (int pass = 0; pass < 9; ++pass)
    {
        // The load on this thread, between blocks; the blocks that take it up are counted.
        if (pass % 3 == 2)
            processor.useStandardTuning();
        else
            ASSERT_EQ(processor.setTuning(scales[pass % 3], pass % 2 == 0 ? std::optional<std::string>(whiteKeys) : std::nullopt, "s.scl", "k.kbm"), "");
        // Counts only during the two blocks, not during setTuning.
        const ScopedAllocationCounter counter;
        // Releasing the notes first makes the next block start every note again under the new
        // table.
        processor.processBlock(buffer, offs);
        processor.processBlock(buffer, notes);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

// A loader thread changes the tuning and the MPE setting over and over while the render plays:
// ThreadSanitizer reports any access the hand-over leaves unordered, and the render never
// reads half a table.
TEST(ExpressiveThreads, TuningsAndMpeChangeWhileTheRenderPlays)
{
    OndrelAudioProcessor processor;
    // No support helper here; the processor is prepared directly with 128-sample blocks.
    processor.prepareToPlay(48000.0, 128);
    std::atomic<bool> done { false };
    std::thread loader([&] {
        const std::string scales[] = { equalDivisions(19), equalDivisions(24), justMajor };
        for (int k = 0; k < 200; ++k)
        {
            // Every fourth change returns to the standard tuning; MPE toggles on every change.
            if (k % 4 == 3)
                processor.useStandardTuning();
            else
                EXPECT_EQ(processor.setTuning(scales[k % 3], k % 2 == 0 ? std::optional<std::string>(whiteKeys) : std::nullopt, "s.scl", "k.kbm"), "");
            processor.getSynthesizer().setMpeEnabled(k % 2 == 0);
            (void) processor.getTuningDescription();
            std::this_thread::yield();
        }
        done = true;
    });

    juce::AudioBuffer<float> buffer(2, 128);
    int blocks = 0;
    // Keeps rendering until the loader finishes and at least 50 blocks have played.
    while (!done || blocks < 50)
    {
        juce::MidiBuffer midi;
        // Channels cycle 1 to 16, so notes arrive on each channel an MPE zone may use.
        const int channel = 1 + blocks % 16;
        midi.addEvent(juce::MidiMessage::noteOn(channel, 48 + blocks % 24, static_cast<juce::uint8>(90)), 0);
        // The pitch wheel value wraps within 0 to 16383, the 14-bit range.
        midi.addEvent(juce::MidiMessage::pitchWheel(channel, (blocks * 997) % 16384), 10);
        // Same key number as the note started twelve blocks earlier, on this block's channel.
        midi.addEvent(juce::MidiMessage::noteOff(channel, 48 + (blocks + 12) % 24), 20);
        processor.processBlock(buffer, midi);
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(0, i)));
        ++blocks;
    }
    loader.join();
}
