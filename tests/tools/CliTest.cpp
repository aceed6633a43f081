#include "OfflineRender.h"

#include "support/CliRunner.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// Runs the built ondrel program in a scratch folder.
class Cli : public ::testing::Test
{
protected:
    CliRunner cli { "ondrel-cli" };
    const juce::File& folder = cli.folder;

    CliRun run(const juce::String& arguments) { return cli.run(arguments); }

    juce::File writeMidi(const juce::String& name, double noteOnSeconds, double noteOffSeconds)
    {
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::tempoMetaEvent(500000).withTimeStamp(0)); // 120 bpm
        // 960 ticks per quarter note at 120 bpm: 1920 ticks per second.
        track.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f).withTimeStamp(noteOnSeconds * 1920));
        track.addEvent(juce::MidiMessage::noteOff(1, 60).withTimeStamp(noteOffSeconds * 1920));
        juce::MidiFile file;
        file.setTicksPerQuarterNote(960);
        file.addTrack(track);
        juce::MidiMessageSequence second;
        second.addEvent(juce::MidiMessage::noteOn(2, 64, 0.5f).withTimeStamp(0.25 * 1920));
        second.addEvent(juce::MidiMessage::noteOff(2, 64).withTimeStamp(0.75 * 1920));
        file.addTrack(second);
        const auto path = folder.getChildFile(name);
        juce::FileOutputStream stream(path);
        file.writeTo(stream);
        return path;
    }

    static std::unique_ptr<juce::AudioFormatReader> openWav(const juce::File& file)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader>(wav.createReaderFor(file.createInputStream().release(), true));
    }
};
} // namespace

TEST_F(Cli, ParamsListsEveryParameter)
{
    const auto result = run("params");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = juce::StringArray::fromLines(result.out.trimEnd());
    ASSERT_EQ(lines.size(), 423);
    EXPECT_TRUE(lines[1].contains("cutoff"));
    EXPECT_TRUE(lines[1].contains("22050.000000 hz"));
    for (int index : { 61, 364, 375, 403 })
        EXPECT_TRUE(lines[index].startsWith(juce::String(index).paddedLeft(' ', 3))) << lines[index];
    EXPECT_TRUE(lines[61].contains("param_61"));
    EXPECT_TRUE(lines[364].contains("aux 5"));
    EXPECT_TRUE(lines[375].contains("reverb size"));
    EXPECT_TRUE(lines[403].contains("bogus 0"));

    const auto json = run("params --json");
    ASSERT_EQ(json.exitCode, 0);
    const auto parsed = juce::JSON::parse(json.out);
    ASSERT_TRUE(parsed.isArray());
    ASSERT_EQ(parsed.size(), 423);
    EXPECT_EQ(parsed[375]["name"].toString(), "reverb size");
    EXPECT_NEAR(static_cast<double>(parsed[64]["value"]), 0.972, 1e-6);
}

TEST_F(Cli, RendersTheDemoAndMidiFilesToTheirFullLength)
{
    const auto demo = run("render -o demo.wav");
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    EXPECT_TRUE(demo.out.contains("demo.wav")) << demo.out;
    auto reader = openWav(folder.getChildFile("demo.wav"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    EXPECT_EQ(reader->lengthInSamples, static_cast<juce::int64>(std::ceil((demoPhrase(120.0).getEndTime() + 2.0) * 48000.0)));

    writeMidi("two-tracks.mid", 0.5, 1.0);
    const auto file = run("render two-tracks.mid -o out.wav --rate 44100 --block 333 --tail 1 --set cutoff=0.5 --set 366=0.25");
    ASSERT_EQ(file.exitCode, 0) << file.err;
    reader = openWav(folder.getChildFile("out.wav"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->lengthInSamples, 2 * 44100);
}

TEST_F(Cli, BadInputFailsWithOneClearLineAndWritesNothing)
{
    folder.getChildFile("not-midi.mid").replaceWithText("hello");
    folder.getChildFile("a-folder").createDirectory();
    folder.getChildFile("a-file").replaceWithText("x");
    struct Case
    {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        { "render missing.mid -o out.wav", "no such file" },
        { "render not-midi.mid -o out.wav", "is not a MIDI file" },
        { "render -o out.wav --set nonsense=0.5", "unknown parameter 'nonsense'" },
        { "render -o out.wav --set 423=0.5", "unknown parameter '423'" },
        { "render -o out.wav --set cutoff=loud", "is not a number" },
        { "render -o out.wav --set cutoff=1.5", "outside 0..1" },
        { "render -o out.wav --set cutoff=-0.1", "outside 0..1" },
        { "render -o no/such/folder/out.wav", "does not exist" },
        { "render -o a-folder", "is a directory" },
        { "render -o a-file/out.wav", "does not exist" },
        { "render", "needs an output file" },
        { "render -o out.wav --rate 8000", "--rate" },
        { "render -o out.wav --block 0", "--block" },
        { "render -o out.wav --frobnicate", "unknown option" },
        { "transmogrify", "unknown command" },
        { "", "no command" },
    };
    for (const auto& c : cases)
    {
        const auto result = run(c.arguments);
        EXPECT_NE(result.exitCode, 0) << c.arguments;
        EXPECT_TRUE(result.err.contains(c.message)) << c.arguments << " -> " << result.err;
        EXPECT_EQ(juce::StringArray::fromLines(result.err.trimEnd()).size(), 1) << result.err;
        EXPECT_FALSE(folder.getChildFile("out.wav").exists()) << c.arguments;
    }
}

TEST_F(Cli, HelpAndVersion)
{
    EXPECT_EQ(run("--version").out.trim(), "ondrel 1.3.0");
    const auto help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("ondrel render [FILE.mid] -o OUT.wav"));
}
