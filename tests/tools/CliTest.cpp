#include "OfflineRender.h"

#include "support/Brightness.h"
#include "support/CliRunner.h"
#include "support/Spectrum.h"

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
    folder.getChildFile("cut.xml").replaceWithText("<?xml version=\"1.0\"?><Ondrel><params>");
    folder.getChildFile("broken.scl").replaceWithText("A scale\n2\n3/0\n2/1\n");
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
        { "render -o out.wav --mod 'lfo 9>filter cutoff=0.5'", "unknown source 'lfo 9'" },
        { "render -o out.wav --mod 'aux 1>filter cutoff=0.5'", "unknown source 'aux 1'" },
        { "render -o out.wav --mod 'velocty>filter cutoff=0.5'", "osc 3, velocity, release velocity, key, pressure, slide, random)" },
        { "render -o out.wav --mod 'lfo 1>filter cutof=0.5'", "unknown target 'filter cutof'" },
        { "render -o out.wav --mod 'lfo 1>filter cutoff=1.5'", "amount 1.5 is outside -1..1" },
        { "render -o out.wav --mod 'lfo 1>filter cutoff=much'", "amount 'much' is not a number" },
        { "render -o out.wav --mod 'lfo 1 filter cutoff'", "SOURCE>TARGET=AMOUNT" },
        { "render -o out.wav --lfo 1=saw", "unknown shape 'saw' (built-in shapes: almost_square" },
        { "render -o out.wav --lfo 1=sine,sometimes", "unknown mode 'sometimes' (modes: host, loop, oneshot, free" },
        { "render -o out.wav --lfo 6=sine", "K must be 1 to 5" },
        { "render -o out.wav --osc-shape 4=sine", "S must be 1 to 3" },
        { "render -o out.wav --osc-shape 1=blob", "unknown shape 'blob'" },
        { "render -o out.wav --preset missing.xml", "no such file" },
        { "render -o out.wav --preset cut.xml", "'cut.xml' does not load: it is not XML" },
        { "render -o out.wav --preset a-folder", "no such file" },
        { "render -o out.wav --tuning missing.scl", "cannot use the tuning: scale '" },
        { "render -o out.wav --tuning broken.scl", "cannot use the tuning: scale 'broken.scl', line 3: '3/0' has a zero denominator" },
        { "render -o out.wav --keymap a-file", "keyboard mapping 'a-file', line 1: 'x' is not the map size" },
        { "render -o out.wav --tuning a.scl --tuning b.scl", "--tuning may be given once" },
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

TEST_F(Cli, APatchSavedWithOptionsRendersLikeTheOptionsGivenDirectly)
{
    folder.getChildFile("fifths.scl").replaceWithText("Fifths\n2\n3/2\n2/1\n");
    const juce::String withoutTable = "--set cutoff=0.3 --mod \"env 2>filter cutoff=0.5\" --mod \"velocity>filter cutoff=0.3\""
                                      " --lfo 2=triangle,loop --osc-shape 3=pulse --set 71=0.02 --tuning fifths.scl";
    const juce::String options = withoutTable + " --wavetable \"1=expression_sin(2*pi*w)*(1-z)+z*saw(w)\"";
    ASSERT_EQ(run("patch save p.xml " + options).exitCode, 0);
    const auto check = run("patch check p.xml");
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out.trim(), "p.xml loads");

    ASSERT_EQ(run("render --preset p.xml -o from-preset.wav").exitCode, 0);
    ASSERT_EQ(run("render " + options + " -o direct.wav").exitCode, 0);
    ASSERT_EQ(run("render -o plain.wav").exitCode, 0);
    const auto bytes = [&](const char* name) { juce::MemoryBlock b; folder.getChildFile(name).loadFileAsData(b); return b; };
    EXPECT_EQ(bytes("from-preset.wav"), bytes("direct.wav")) << "the saved patch must sound like the options it was saved with";
    EXPECT_NE(bytes("from-preset.wav"), bytes("plain.wav"));
    ASSERT_EQ(run("render " + withoutTable + " -o init-table.wav").exitCode, 0);
    EXPECT_NE(bytes("from-preset.wav"), bytes("init-table.wav")) << "the patch must carry the wavetable";
    ASSERT_EQ(run("render " + options.replace(" --tuning fifths.scl", "") + " -o untuned.wav").exitCode, 0);
    EXPECT_NE(bytes("from-preset.wav"), bytes("untuned.wav")) << "the patch must carry the tuning";

    // Options given with --preset apply on top of the file.
    ASSERT_EQ(run("render --preset p.xml --set cutoff=0.6 -o on-top.wav").exitCode, 0);
    ASSERT_EQ(run("render " + options + " --set cutoff=0.6 -o direct-on-top.wav").exitCode, 0);
    EXPECT_EQ(bytes("on-top.wav"), bytes("direct-on-top.wav"));

    // Without options the file is the default patch, byte for byte.
    ASSERT_EQ(run("patch save default.xml").exitCode, 0);
    EXPECT_EQ(bytes("default.xml"), [] { juce::MemoryBlock b; juce::File(ONDREL_SOURCE_DIR "/resources/DefaultPatch.ondrelpreset").loadFileAsData(b); return b; }());
}

TEST_F(Cli, PatchCommandsRefuseWhatTheyCannotDo)
{
    folder.getChildFile("garbage.xml").replaceWithText("not a patch");
    folder.getChildFile("empty.xml").create();
    struct Case
    {
        const char* arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        { "patch check garbage.xml", 1, "'garbage.xml' does not load: it is not XML" },
        { "patch check empty.xml", 1, "'empty.xml' does not load: it is empty" },
        { "patch check missing.xml", 1, "no such file" },
        { "patch check", 2, "patch check takes one file" },
        { "patch check a.xml b.xml", 2, "patch check takes one file" },
        { "patch save", 2, "patch save needs an output file" },
        { "patch save p.xml q.xml", 2, "writes one file" },
        { "patch save p.xml --set cutoff=2", 2, "outside 0..1" },
        { "patch save p.xml --lfo 1=sine,loop,hz", 2, "a patch holds no free LFO rate" },
        { "patch save p.xml --tail 3", 2, "unknown option '--tail' for patch save" },
        { "patch save no/such/folder/p.xml", 1, "does not exist" },
        { "patch", 2, "patch needs 'save' or 'check'" },
        { "patch load p.xml", 2, "unknown patch command 'load'" },
    };
    for (const auto& c : cases)
    {
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments;
        EXPECT_TRUE(result.err.contains(c.message)) << c.arguments << " -> " << result.err;
        EXPECT_EQ(juce::StringArray::fromLines(result.err.trimEnd()).size(), 1) << result.err;
        EXPECT_FALSE(folder.getChildFile("p.xml").exists()) << c.arguments;
    }
}

TEST_F(Cli, HelpAndVersion)
{
    EXPECT_EQ(run("--version").out.trim(), "ondrel 1.3.0");
    const auto help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("ondrel render [FILE.mid] -o OUT.wav"));
    for (const char* option : { "--preset FILE", "ondrel patch save OUT", "ondrel patch check FILE", "--mod \"SOURCE>TARGET=AMOUNT\"", "--lfo \"K=SHAPE[,MODE][,hz]\"", "--osc-shape \"S=SHAPE\"" })
        EXPECT_TRUE(help.out.contains(option)) << option;
}

TEST_F(Cli, SplineLfoSweepsTheFilterAtItsRate)
{
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::noteOn(1, 48, 0.8f).withTimeStamp(0));
    track.addEvent(juce::MidiMessage::noteOff(1, 48).withTimeStamp(3.0 * 1920));
    juce::MidiFile file;
    file.setTicksPerQuarterNote(960);
    file.addTrack(track);
    {
        juce::FileOutputStream stream(folder.getChildFile("a.mid"));
        file.writeTo(stream);
    }

    const auto result = run("render a.mid --lfo \"1=sine,loop,hz\" --set 310=0.2692 --mod \"lfo 1>filter cutoff=0.6\" --set cutoff=0.3 -o out.wav");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto reader = openWav(folder.getChildFile("out.wav"));
    ASSERT_NE(reader, nullptr);
    juce::AudioBuffer<float> audio(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);

    // 10 ms windows over the held note, after its attack: the brightness repeats every 0.5 s.
    const auto b = brightness::perWindow(audio.getReadPointer(0), static_cast<size_t>(audio.getNumSamples()), 480);
    const auto held = brightness::slice(b, 30, 250);
    EXPECT_NEAR(brightness::period(held, 20, 70), 50, 2);
    EXPECT_GT(brightness::spread(held), 0.05);

    // Without the LFO entry the same note stays equally bright.
    ASSERT_EQ(run("render a.mid --set cutoff=0.3 -o still.wav").exitCode, 0);
    auto still = openWav(folder.getChildFile("still.wav"));
    juce::AudioBuffer<float> stillAudio(2, static_cast<int>(still->lengthInSamples));
    still->read(&stillAudio, 0, stillAudio.getNumSamples(), 0, true, true);
    const auto flat = brightness::slice(brightness::perWindow(stillAudio.getReadPointer(0), static_cast<size_t>(stillAudio.getNumSamples()), 480), 30, 250);
    EXPECT_LT(brightness::spread(flat), 0.2 * brightness::spread(held));
}

TEST_F(Cli, TheMpeDemoAndATuningPlayTheirPitches)
{
    const auto readLeft = [&](const char* name) {
        auto reader = openWav(folder.getChildFile(name));
        std::vector<float> left(reader != nullptr ? static_cast<size_t>(reader->lengthInSamples) : 0);
        if (reader != nullptr)
        {
            juce::AudioBuffer<float> audio(2, static_cast<int>(left.size()));
            reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
            std::copy_n(audio.getReadPointer(0), left.size(), left.begin());
        }
        return left;
    };
    const auto centsAt = [](const std::vector<float>& x, double from, double to, double hz) {
        const std::vector<float> held(x.begin() + static_cast<long>(from * 48000), x.begin() + static_cast<long>(to * 48000));
        return 1200.0 * std::log2(testsupport::toneFrequencyHz(held, 48000.0, hz * 0.97, hz * 1.03) / hz);
    };

    // The demo configures its zone itself. Between beats 3 and 4 the third is bent a semitone
    // down and the fifth two up, while the root and the top stay.
    const auto demo = juce::File(ONDREL_SOURCE_DIR "/tests/midi/mpe-demo.mid").getFullPathName();
    const auto result = run("render \"" + demo + "\" --set cutoff=1 -o mpe.wav");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto mpe = readLeft("mpe.wav");
    const double cents[] = { centsAt(mpe, 1.6, 2.0, 440.0 * std::exp2(-6.0 / 12)), centsAt(mpe, 1.6, 2.0, 440.0),
                             centsAt(mpe, 1.6, 2.0, 440.0 * std::exp2(-9.0 / 12)) };
    for (double c : cents)
        EXPECT_NEAR(c, 0.0, 1.0);

    // Key 62 is two steps of 19 above middle C.
    folder.getChildFile("19.scl").replaceWithText([] {
        juce::String text = "19-edo\n19\n";
        for (int k = 1; k < 19; ++k)
            text << juce::String(1200.0 * k / 19, 5) << "\n";
        return text + "2/1\n";
    }());
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::noteOn(1, 62, 0.8f).withTimeStamp(0));
    track.addEvent(juce::MidiMessage::noteOff(1, 62).withTimeStamp(1920));
    juce::MidiFile file;
    file.setTicksPerQuarterNote(960);
    file.addTrack(track);
    {
        juce::FileOutputStream stream(folder.getChildFile("d.mid"));
        file.writeTo(stream);
    }
    ASSERT_EQ(run("render d.mid --tuning 19.scl --set cutoff=1 -o tuned.wav").exitCode, 0);
    EXPECT_NEAR(centsAt(readLeft("tuned.wav"), 0.2, 0.9, 261.6255653 * std::exp2(2.0 / 19)), 0.0, 1.0);
}
