/*
 * Runs the program's render command with wavetable slots and checks several cases. Tables can come
 * from a file, from "expression_" text via --wavetable, or from a preset, and bad tables must be
 * refused. A spline slot must play the saw shape it is given. The fixture writes notes.mid when it
 * is constructed. slot1Arguments builds a render command with fixed --set values followed by extra
 * options, read loads a rendered WAV into a two-channel buffer, and largestDifference compares two
 * renders sample by sample. Each test renders into the runner's folder and then reads the files
 * back.
 */
#include "support/CliRefusal.h"
#include "support/CliRunner.h"
#include "support/MidiFiles.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// ondrel render with wavetable slots, in a scratch folder.
class WaveTableRenderCli : public ::testing::Test
{
protected:
    CliRunner cli { "ondrel-wavetable-render" };
    // cli is declared first, so it exists before this reference binds and before the constructor
    // writes into the folder.
    const juce::File& folder = cli.folder;

    WaveTableRenderCli()
    {
        // Two notes, one after the other, half a second each.
        testsupport::writeMidiFile(folder.getChildFile("notes.mid"), { testsupport::noteTrack({ { 57, 0, 1 }, { 69, 1, 1 } }, 500000) });
    }

    CliRun run(const juce::String& arguments) { return cli.run(arguments); }

    // Slot 1 alone, in the wavetable type, the filter open.
    static juce::String slot1Arguments(const juce::String& output, const juce::String& extra)
    {
        // The extra options come after the fixed --set values, so each test adds its own slot
        // settings.
        return "render notes.mid -o " + output + " --tail 0.2 --set 71=0.02 --set 5=0 --set 114=0 --set 164=0 " + extra;
    }
    CliRun renderSlot1(const juce::String& output, const juce::String& extra) { return run(slot1Arguments(output, extra)); }

    juce::AudioBuffer<float> read(const juce::String& name)
    {
        juce::WavAudioFormat wav;
        // Passing true makes the reader own the released stream, and the unique_ptr frees both
        // together.
        std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(folder.getChildFile(name).createInputStream().release(), true));
        juce::AudioBuffer<float> audio;
        if (reader == nullptr)
        {
            // The failure is recorded and an empty buffer is returned, so later checks fail rather
            // than crash.
            ADD_FAILURE() << "cannot read " << name;
            return audio;
        }
        // The buffer always has two channels, and both reader channels are requested.
        audio.setSize(2, static_cast<int>(reader->lengthInSamples));
        reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    static float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Renders of different lengths return a huge difference, so every tolerance check on them
        // fails.
        if (a.getNumSamples() != b.getNumSamples())
            return 1e9f;
        float most = 0.0f;
        // Only channels 0 and 1 are compared, which matches the two channels read() always gives.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                most = std::max(most, std::abs(a.getSample(channel, i) - b.getSample(channel, i)));
        return most;
    }
};
} // namespace

// The table `ondrel wavetable` writes plays from its file exactly as the expression plays
// itself; both differ from the init table a wavetable slot starts with.
TEST_F(WaveTableRenderCli, AWrittenTablePlaysAsItsExpression)
{
    const juce::String expression = "sin(2*pi*w*(1+z))*0.8+0.2*saw(w*3)";
    // Single quotes keep the expression as one argument.
    ASSERT_EQ(run("wavetable '" + expression + "' -o t.wav").exitCode, 0);
    folder.getChildFile("sub").createDirectory();
    // The copy in "sub" checks that a table path with a folder part resolves relative to the
    // working folder.
    ASSERT_TRUE(folder.getChildFile("t.wav").copyFileTo(folder.getChildFile("sub/t.wav")));

    // All three renders use the same table position, so the table is the only thing that differs
    // between them.
    const auto fromFile = renderSlot1("file.wav", "--wavetable 1=sub/t.wav --set \"osc 0 wt pos\"=0.3");
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    const auto fromExpression = renderSlot1("expression.wav", "--wavetable \"1=expression_" + expression + "\" --set \"osc 0 wt pos\"=0.3");
    ASSERT_EQ(fromExpression.exitCode, 0) << fromExpression.err;
    const auto init = renderSlot1("init.wav", "--set \"osc 0 wt pos\"=0.3");
    ASSERT_EQ(init.exitCode, 0) << init.err;

    const auto file = read("file.wav");
    EXPECT_GT(file.getMagnitude(0, file.getNumSamples()), 0.05f);
    // The file-based and expression-based renders must agree to within 1e-6 at every sample.
    EXPECT_LT(largestDifference(file, read("expression.wav")), 1e-6f);
    const auto initTable = read("init.wav");
    EXPECT_GT(initTable.getMagnitude(0, initTable.getNumSamples()), 0.05f);
    // Both renders are clearly audible, yet they differ by more than 0.05, so a loaded table is
    // not silently replaced by the init table.
    EXPECT_GT(largestDifference(file, initTable), 0.05f);
}

TEST_F(WaveTableRenderCli, BadTablesFailWithTheirReason)
{
    // As the table shows, a malformed option exits 2 and a table that fails to load exits 1. The
    // optional fifth value is passed on as the refusal's line count.
    const Refusal refusals[] = {
        { "--wavetable 4=t.wav", 2, "--wavetable expects S=NAME" },
        { "--wavetable 1=", 2, "needs a table" },
        { "--wavetable 1=spline_to_wave_osc_0", 2, "--set 71=0.01" },
        { "--wavetable 2=missing.wav", 1, "failed to load wavetable for osc 2" },
        { "--wavetable \"3=expression_sin(2*pi*w\"", 1, "no matching parenthesis", 3 },
    };
    for (const auto& refusal : refusals)
    {
        // Each bad option is added to the full slot-1 render command, so only the table is wrong.
        const auto arguments = slot1Arguments("out.wav", refusal.arguments);
        EXPECT_TRUE(refuses(cli, { arguments.toRawUTF8(), refusal.exitCode, refusal.message, refusal.lines }));
    }
}

// A preset's table that does not load fails the render as the same table given by --wavetable
// does, for the same reason, and writes nothing; a slot that --wavetable gives a table of its
// own plays that one.
TEST_F(WaveTableRenderCli, APresetsTableThatDoesNotLoadFailsTheRenderAsTheOptionDoes)
{
    // Saving the default patch gives a base document that each case then edits.
    ASSERT_EQ(run("patch save default.xml").exitCode, 0);
    const auto presetWithTable = [&](int slot, const juce::String& name)
    {
        auto document = juce::parseXML(folder.getChildFile("default.xml"));
        EXPECT_NE(document, nullptr);
        if (document == nullptr)
            return;
        // The preset attribute counts slots from zero and holds the table name in Base64.
        document->setAttribute("wave_table_" + juce::String(slot - 1), juce::Base64::toBase64(name));
        EXPECT_TRUE(document->writeTo(folder.getChildFile("p.xml")));
    };
    // gone.wav is never created, so loading it must fail.
    const auto gone = folder.getChildFile("gone.wav").getFullPathName();
    struct Case
    {
        int slot;
        juce::String name;
        const char* reason;
    };
    const Case cases[] = {
        { 2, gone, "failed to load wavetable for osc 2" },
        { 3, "expression_sin(2*pi*w", "no matching parenthesis" },
    };
    for (const auto& c : cases)
    {
        presetWithTable(c.slot, c.name);
        const juce::String option = "--wavetable \"" + juce::String(c.slot) + "=" + c.name + "\"";
        // The failure through the option is taken first, because its message is the one the preset
        // path is compared with.
        const auto given = renderSlot1("out.wav", option);
        EXPECT_EQ(given.exitCode, 1) << option;
        EXPECT_TRUE(given.err.contains(c.reason)) << given.err;

        const auto fromPreset = renderSlot1("out.wav", "--preset p.xml");
        EXPECT_EQ(fromPreset.exitCode, 1) << c.name;
        // The preset's error must be the option's error with "'p.xml': " inserted after the
        // program prefix.
        EXPECT_EQ(fromPreset.err, given.err.replace("ondrel: ", "ondrel: 'p.xml': ")) << "the same reason, naming the preset";
        // A failed render must leave no output file behind.
        EXPECT_FALSE(folder.getChildFile("out.wav").exists()) << c.name;

        // A --wavetable table for the same slot replaces the preset's broken one, so the render
        // succeeds.
        const auto replaced = renderSlot1("out.wav", "--preset p.xml --wavetable \"" + juce::String(c.slot) + "=expression_sin(2*pi*w)\"");
        EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
        // Deleting the file both checks that it was written and clears it for the next case.
        EXPECT_TRUE(folder.getChildFile("out.wav").deleteFile());
    }
}

// A slot in the spline type plays the shape --osc-shape gives it: "saw" sounds as a saw at
// the note's pitch, its harmonics falling as 1/n.
TEST_F(WaveTableRenderCli, ASplineSlotPlaysTheSawItIsGiven)
{
    // With --tail 0, the output ends when the notes end.
    const auto result = run("render notes.mid -o saw.wav --tail 0 --set 71=0.01 --set 5=0 --set 114=0 --set 164=0 --osc-shape 1=saw");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto audio = read("saw.wav");
    // Inside the first note (220 Hz, the first 24000 samples), past its attack.
    constexpr int start = 4000, length = 16384;
    ASSERT_GE(audio.getNumSamples(), start + length);
    const std::vector<float> note(audio.getReadPointer(0, start), audio.getReadPointer(0, start) + length);

    constexpr double rate = 48000.0, fundamental = 220.0;
    // The strongest bin must lie within half a hertz of 220 Hz.
    EXPECT_NEAR(testsupport::peakFrequencyHz(note, rate), fundamental, 0.5);
    const auto spectrum = testsupport::windowedAmplitudeSpectrum(note);
    const auto harmonic = [&](int n)
    {
        // For example, n = 1 gives 220 × 16384 / 48000 ≈ 75.09, which rounds to bin 75, and n = 5
        // gives bin 375. Taking the largest of the three neighbouring bins absorbs window leakage.
        const auto bin = static_cast<size_t>(std::lround(n * fundamental * length / rate));
        return std::max({ spectrum[bin - 1], spectrum[bin], spectrum[bin + 1] });
    };
    for (int n = 2; n <= 5; ++n)
        EXPECT_NEAR(harmonic(n) / harmonic(1), 1.0 / n, 0.05) << "harmonic " << n;
}
