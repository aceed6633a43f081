/*
 * These tests run the built ondrel program end to end in a scratch folder and judge it by what it
 * writes: exit codes, stdout and stderr text, and the files it leaves behind. Audio results are
 * read back with JUCE readers and measured: lengths in samples, brightness over time for an LFO
 * sweep, and estimated frequency in cents for MPE bends and tunings. Refusals are checked for a
 * single line of error, and for leaving no out.wav behind. Patch tests save options to a file and
 * require the render from that file to match the render from the options byte for byte.
 */
#include "OfflineRender.h"

#include "support/Brightness.h"
#include "support/CliRefusal.h"
#include "support/CliRunner.h"
#include "support/MidiFiles.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

namespace
{
// Runs the built ondrel program in a scratch folder.
class Cli : public ::testing::Test
{
protected:
    CliRunner cli { "ondrel-cli" };
    const juce::File& folder = cli.folder;

    // Each call forwards to the runner. Most tests pass no limit, and the bad-input table passes
    // 60 s for every case.
    CliRun run(const juce::String& arguments, int timeLimitSeconds = 0) { return cli.run(arguments, timeLimitSeconds); }

    // Two tracks at 120 bpm: middle C on channel 1 from one time to another, E on channel 2
    // from 0.25 to 0.75 s.
    juce::File writeMidi(const juce::String& name, double noteOnSeconds, double noteOffSeconds)
    {
        // At 120 bpm a second is two quarters, so 0.5 to 1.0 s becomes a note starting at quarter
        // 1 that lasts one quarter. The second track's E starts at quarter 0.5 (0.25 s) and lasts
        // one quarter (0.5 s). Its tempo of 0 leaves the tempo event to the first track.
        return writeMidiFile(name, { testsupport::noteTrack({ { 60, 2 * noteOnSeconds, 2 * (noteOffSeconds - noteOnSeconds) } }, 500000),
                                     testsupport::noteTrack({ { 64, 0.5, 1.0 } }, 0, 960, 2, 0.5f) });
    }

    // A MIDI file in the scratch folder, 960 ticks per quarter note.
    juce::File writeMidiFile(const juce::String& name, const std::vector<juce::MidiMessageSequence>& tracks)
    {
        return testsupport::writeMidiFile(folder.getChildFile(name), tracks);
    }

    static std::unique_ptr<juce::AudioFormatReader> openWav(const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The reader takes ownership of the released stream, and the true argument lets it delete
        // that stream if the file is not a WAV file. A failed open then returns null without
        // leaking.
        return std::unique_ptr<juce::AudioFormatReader>(wav.createReaderFor(file.createInputStream().release(), true));
    }
};
} // namespace

TEST_F(Cli, ParamsListsEveryParameter)
{
    const auto result = run("params");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = juce::StringArray::fromLines(result.out.trimEnd());
    // The listing has 423 lines, one per parameter. A parameter added or removed changes this
    // count.
    ASSERT_EQ(lines.size(), 423);
    EXPECT_TRUE(lines[1].contains("cutoff"));
    EXPECT_TRUE(lines[1].contains("22050.000000 hz"));
    // Each line begins with the index right-aligned in three columns, which is how line i is known
    // to be parameter i.
    for (int index : { 61, 364, 375, 403 })
        EXPECT_TRUE(lines[index].startsWith(juce::String(index).paddedLeft(' ', 3))) << lines[index];
    EXPECT_TRUE(lines[61].contains("param_61"));
    EXPECT_TRUE(lines[364].contains("aux 5"));
    EXPECT_TRUE(lines[375].contains("reverb size"));
    EXPECT_TRUE(lines[403].contains("compressor mix"));
    EXPECT_TRUE(lines[404].contains("bogus 1"));

    const auto json = run("params --json");
    ASSERT_EQ(json.exitCode, 0);
    const auto parsed = juce::JSON::parse(json.out);
    ASSERT_TRUE(parsed.isArray());
    ASSERT_EQ(parsed.size(), 423);
    EXPECT_EQ(parsed[375]["name"].toString(), "reverb size");
    // This is the reported value of parameter 64, checked to 1e-6, so a change to the default
    // patch shows up here.
    EXPECT_NEAR(static_cast<double>(parsed[64]["value"]), 0.972, 1e-6);
}

TEST_F(Cli, RendersTheDemoAndMidiFilesToTheirFullLength)
{
    const auto demo = run("render -o demo.wav --tail 2");
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    EXPECT_TRUE(demo.out.contains("demo.wav")) << demo.out;
    auto reader = openWav(folder.getChildFile("demo.wav"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    // The file lasts the demo phrase plus the 2 s tail, rounded up to a whole sample.
    EXPECT_EQ(reader->lengthInSamples, static_cast<juce::int64>(std::ceil((demoPhrase(120.0).getEndTime() + 2.0) * 48000.0)));

    writeMidi("two-tracks.mid", 0.5, 1.0);
    // The notes end at 1.0 s, so with a 1 s tail the file must last 2 s, which is 88200 samples at
    // 44100 Hz. A block of 333 does not divide 88200, so the last block is partial and must still
    // give the exact length.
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
    folder.getChildFile("a-folder.quorelshape").createDirectory();
    // The third line of this scale is the ratio 3/0, whose zero denominator the tuning case below
    // must name.
    folder.getChildFile("broken.scl").replaceWithText("A scale\n2\n3/0\n2/1\n");
    // Opening a FIFO for reading waits until a writer comes: none will.
    ASSERT_EQ(mkfifo(folder.getChildFile("a-fifo").getFullPathName().toRawUTF8(), 0600), 0);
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
        { "render -o out.wav --lfo 1=blob.quorelshape", "unknown shape 'blob.quorelshape' (built-in shapes: almost_square" },
        { "render -o out.wav --osc-shape 1=blob.quorelshape", "or a .quorelshape file" },
        { "render -o out.wav --lfo 1=a-file", "--lfo: cannot read shape file 'a-file': it holds no spline shape" },
        { "render -o out.wav --osc-shape 2=a-folder.quorelshape", "cannot read shape file 'a-folder.quorelshape': not a regular file" },
        { "render -o out.wav --preset missing.xml", "no such file" },
        { "render -o out.wav --preset cut.xml", "'cut.xml' does not load: it is not XML" },
        { "render -o out.wav --preset a-folder", "is a directory" },
        { "render -o out.wav --preset a-fifo", "cannot read patch file 'a-fifo': it is not a regular file" },
        { "render -o out.wav --preset /dev/zero", "cannot read patch file '/dev/zero': it is not a regular file" },
        { "render -o out.wav --tuning missing.scl", "cannot use the tuning: scale '" },
        { "render -o out.wav --tuning broken.scl", "cannot use the tuning: scale 'broken.scl', line 3: '3/0' has a zero denominator" },
        { "render -o out.wav --keymap a-file", "keyboard mapping 'a-file', line 1: 'x' is not the map size" },
        { "render -o out.wav --tuning a.scl --tuning b.scl", "--tuning is given twice" },
        { "transmogrify", "unknown command" },
        { "", "no command" },
    };
    for (const auto& c : cases)
    {
        // Every case is passed a 60 s limit, so a case that blocked, as opening a-fifo for reading
        // would, fails instead of hanging the test.
        const auto result = run(c.arguments, 60);
        EXPECT_NE(result.exitCode, 0) << c.arguments;
        EXPECT_TRUE(result.err.contains(c.message)) << c.arguments << " -> " << result.err;
        // An error must be exactly one line on stderr, with no usage text or trace after it.
        EXPECT_EQ(juce::StringArray::fromLines(result.err.trimEnd()).size(), 1) << result.err;
        // No refusal may leave an out.wav behind.
        EXPECT_FALSE(folder.getChildFile("out.wav").exists()) << c.arguments;
    }
}

// A MIDI file's tempo map and times can claim any length: a render longer than the limit
// (half an hour, or --max-length) is refused before it starts, naming how long the file lasts.
TEST_F(Cli, ARenderLongerThanItsLimitIsRefusedAtOnce)
{
    const auto writeMidiOfQuarters = [&](const juce::String& name, int microsecondsPerQuarter, double quarters)
    {
        // The file uses 96 ticks per quarter. Note lengths are in quarters, so each file's length
        // follows from its tempo alone.
        testsupport::writeMidiFile(folder.getChildFile(name), { testsupport::noteTrack({ { 60, 0, quarters } }, microsecondsPerQuarter, 96) }, 96);
    };
    // The slowest tempo a file can hold, 16.8 s a quarter note: 20000 quarters claim 93 hours.
    writeMidiOfQuarters("days.mid", 0xffffff, 20000);
    // At 0.5 s a quarter, 14400 quarters last 7200 s, 2 h. The 20 quarters of ten-seconds.mid last
    // 10 s.
    writeMidiOfQuarters("two-hours.mid", 500000, 2 * 60 * 60 * 2);
    writeMidiOfQuarters("ten-seconds.mid", 500000, 20);

    // The slowest tempo, 16.777215 s a quarter, times 20000 quarters is 335544 s, about 93 h,
    // which the message shows as 3 days 21 h. Exit 1 means the command could not do what was
    // asked, while 2 marks a value it cannot take.
    const Refusal refusals[] = {
        { "render days.mid -o out.wav", 1,
          "'days.mid' lasts 3 days 21 h, longer than the render limit of 30 min: raise it with --max-length SEC (at most 3 h)" },
        { "render days.mid --tail 0 --max-length 10800 -o out.wav", 1, "'days.mid' lasts 3 days 21 h, longer than the render limit of 3 h" },
        // Without --tail the automatic tail counts at its longest.
        { "render two-hours.mid -o out.wav", 1, "'two-hours.mid' lasts 2 h, 2 h 1 min with a tail of up to 1 min, longer than the render limit of 30 min" },
        { "render ten-seconds.mid --tail 0 --max-length 9.5 -o out.wav", 1, "'ten-seconds.mid' lasts 10 s, longer than the render limit of 9.5 s" },
        { "render ten-seconds.mid --tail 3 --max-length 12 -o out.wav", 1, "'ten-seconds.mid' lasts 10 s, 13 s with the 3 s tail, longer than the render limit of 12 s" },
        { "render --max-length 3 -o out.wav", 1, "the demo phrase lasts" },
        // A whole render is one buffer: at the highest rate it holds an hour and a half.
        { "render two-hours.mid --rate 384000 --max-length 10800 -o out.wav", 1,
          "'two-hours.mid' lasts 2 h, 2 h 1 min with a tail of up to 1 min, longer than one render can hold at 384000 Hz (1 h 33 min): lower --rate" },
        { "render -o out.wav --max-length 0", 2, "--max-length must lie between 1 and 10800, got 0" },
        { "render -o out.wav --max-length 10801", 2, "--max-length must lie between 1 and 10800" },
        { "render -o out.wav --max-length soon", 2, "--max-length expects a number, got 'soon'" },
        { "render -o out.wav --max-length", 2, "--max-length needs a value" },
    };
    for (const auto& refusal : refusals)
        EXPECT_TRUE(refuses(cli, refusal));

    // Up to the limit a file renders whole.
    const auto atTheLimit = cli.run("render ten-seconds.mid --tail 0 --max-length 10 -o out.wav", 60);
    // Ten seconds at a 10 s limit renders, so the limit is inclusive: 10 × 48000 = 480000 samples.
    ASSERT_EQ(atTheLimit.exitCode, 0) << atTheLimit.err;
    auto reader = openWav(folder.getChildFile("out.wav"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 10 * 48000);
}

TEST_F(Cli, APatchSavedWithOptionsRendersLikeTheOptionsGivenDirectly)
{
    // A scale of one step, a fifth of 3/2, repeating at the octave 2/1.
    folder.getChildFile("fifths.scl").replaceWithText("Fifths\n2\n3/2\n2/1\n");
    // Every option except the wavetable. Rendering these alone shows below whether the saved patch
    // really carries its table.
    const juce::String withoutTable = "--set cutoff=0.3 --mod \"env 2>filter cutoff=0.5\" --mod \"velocity>filter cutoff=0.3\""
                                      " --lfo 2=triangle,loop --osc-shape 3=pulse --set 71=0.02 --tuning fifths.scl";
    // The wavetable expression crossfades from a sine to a saw as z goes from 0 to 1.
    const juce::String options = withoutTable + " --wavetable \"1=expression_sin(2*pi*w)*(1-z)+z*saw(w)\"";
    ASSERT_EQ(run("patch save p.xml " + options).exitCode, 0);
    const auto check = run("patch check p.xml");
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(juce::StringArray::fromLines(check.out)[0], "p.xml loads");

    // The three renders share no options, so comparing their bytes isolates what the patch file
    // contributes.
    ASSERT_EQ(run("render --preset p.xml -o from-preset.wav").exitCode, 0);
    ASSERT_EQ(run("render " + options + " -o direct.wav").exitCode, 0);
    ASSERT_EQ(run("render -o plain.wav").exitCode, 0);
    const auto bytes = [&](const char* name) { juce::MemoryBlock b; folder.getChildFile(name).loadFileAsData(b); return b; };
    // Byte equality requires the saved file to reproduce every option, the tuning and the
    // wavetable included.
    EXPECT_EQ(bytes("from-preset.wav"), bytes("direct.wav")) << "the saved patch must sound like the options it was saved with";
    EXPECT_NE(bytes("from-preset.wav"), bytes("plain.wav"));
    ASSERT_EQ(run("render " + withoutTable + " -o init-table.wav").exitCode, 0);
    // The render without the table differs, so the match above depends on the table stored in the
    // patch.
    EXPECT_NE(bytes("from-preset.wav"), bytes("init-table.wav")) << "the patch must carry the wavetable";
    ASSERT_EQ(run("render " + options.replace(" --tuning fifths.scl", "") + " -o untuned.wav").exitCode, 0);
    // Removing only the tuning option changes the sound, so the patch must store the scale and not
    // only the parameters.
    EXPECT_NE(bytes("from-preset.wav"), bytes("untuned.wav")) << "the patch must carry the tuning";

    // Options given with --preset apply on top of the file.
    ASSERT_EQ(run("render --preset p.xml --set cutoff=0.6 -o on-top.wav").exitCode, 0);
    ASSERT_EQ(run("render " + options + " --set cutoff=0.6 -o direct-on-top.wav").exitCode, 0);
    // An option given after --preset overrides the file's value, just as it overrides the same
    // option given directly.
    EXPECT_EQ(bytes("on-top.wav"), bytes("direct-on-top.wav"));

    // Without options the file is the default patch, byte for byte.
    ASSERT_EQ(run("patch save default.xml").exitCode, 0);
    // A save with no options must write exactly the bundled default patch resource.
    EXPECT_EQ(bytes("default.xml"), [] { juce::MemoryBlock b; juce::File(ONDREL_SOURCE_DIR "/resources/DefaultPatch.ondrelpreset").loadFileAsData(b); return b; }());
}

TEST_F(Cli, HelpAndVersion)
{
    EXPECT_EQ(run("--version").out.trim(), "ondrel 1.3.0");
    const auto help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    // Each command's usage line must appear in the top-level help.
    for (const char* usage : { "ondrel render [FILE.mid] -o OUT", "ondrel patch save OUT", "ondrel patch check FILE", "ondrel params", "ondrel wavetable" })
        EXPECT_TRUE(help.out.contains(usage)) << usage;
    const auto render = run("render --help");
    EXPECT_EQ(render.exitCode, 0);
    // The quoted argument forms must appear exactly as written, quotes included.
    for (const char* option : { "--preset FILE", "--mod \"SOURCE>TARGET=AMOUNT\"", "--lfo \"K=SHAPE[,MODE][,hz]\"", "--osc-shape S=SHAPE", "--max-length SEC" })
        EXPECT_TRUE(render.out.contains(option)) << option;
}

TEST_F(Cli, SplineLfoSweepsTheFilterAtItsRate)
{
    writeMidiFile("a.mid", { testsupport::noteTrack({ { 48, 0, 6 } }) });

    const auto result = run("render a.mid --lfo \"1=sine,loop,hz\" --set 310=0.2692 --mod \"lfo 1>filter cutoff=0.6\" --set cutoff=0.3 -o out.wav");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto reader = openWav(folder.getChildFile("out.wav"));
    ASSERT_NE(reader, nullptr);
    juce::AudioBuffer<float> audio(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);

    // 10 ms windows over the held note, after its attack: the brightness repeats every 0.5 s.
    const auto b = brightness::perWindow(audio.getReadPointer(0), static_cast<size_t>(audio.getNumSamples()), 480);
    // Windows 30 to 250 cover 0.3 s to 2.5 s, which skips the note's attack.
    const auto held = brightness::slice(b, 30, 250);
    // The repetition is searched among 20 to 70 windows and must come out at 50 ± 2, that is 0.5 s
    // ± 20 ms.
    EXPECT_NEAR(brightness::period(held, 20, 70), 50, 2);
    EXPECT_GT(brightness::spread(held), 0.05);

    // Without the LFO entry the same note stays equally bright.
    ASSERT_EQ(run("render a.mid --set cutoff=0.3 -o still.wav").exitCode, 0);
    auto still = openWav(folder.getChildFile("still.wav"));
    juce::AudioBuffer<float> stillAudio(2, static_cast<int>(still->lengthInSamples));
    still->read(&stillAudio, 0, stillAudio.getNumSamples(), 0, true, true);
    const auto flat = brightness::slice(brightness::perWindow(stillAudio.getReadPointer(0), static_cast<size_t>(stillAudio.getNumSamples()), 480), 30, 250);
    // Without the LFO entry, the brightness spread must be under a fifth of the modulated one. So
    // the sweep comes from the modulation and not from the note's own envelope.
    EXPECT_LT(brightness::spread(flat), 0.2 * brightness::spread(held));
}

TEST_F(Cli, TheMpeDemoAndATuningPlayTheirPitches)
{
    // Returns the left channel as plain samples, or an empty vector when the file cannot be opened
    // as WAV.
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
    // Measures between two times at 48 kHz. The frequency is searched within ±3% of the expected
    // pitch (about ±51 cents), then given as cents from it. For example, 1200 × log2(441/440) ≈
    // 3.9 cents.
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
    // The expected pitches are 440 × 2^(-6/12) ≈ 311.1 Hz, 440 Hz and 440 × 2^(-9/12) ≈ 261.6 Hz.
    // Each must lie within 1 cent, between 1.6 and 2.0 s.
    const double cents[] = { centsAt(mpe, 1.6, 2.0, 440.0 * std::exp2(-6.0 / 12)), centsAt(mpe, 1.6, 2.0, 440.0),
                             centsAt(mpe, 1.6, 2.0, 440.0 * std::exp2(-9.0 / 12)) };
    for (double c : cents)
        EXPECT_NEAR(c, 0.0, 1.0);

    // Key 62 is two steps of 19 above middle C.
    folder.getChildFile("19.scl").replaceWithText([] {
        // An equal division of the octave into 19 steps: degrees 1 to 18 in cents, 1200k/19 to
        // five decimals (63.15789 for k = 1), then 2/1 as the period.
        juce::String text = "19-edo\n19\n";
        for (int k = 1; k < 19; ++k)
            text << juce::String(1200.0 * k / 19, 5) << "\n";
        return text + "2/1\n";
    }());
    writeMidiFile("d.mid", { testsupport::noteTrack({ { 62, 0, 2 } }) });
    ASSERT_EQ(run("render d.mid --tuning 19.scl --set cutoff=1 -o tuned.wav").exitCode, 0);
    // The expected pitch is middle C, 261.6255653 Hz, times 2^(2/19), about 126.3 cents higher.
    EXPECT_NEAR(centsAt(readLeft("tuned.wav"), 0.2, 0.9, 261.6255653 * std::exp2(2.0 / 19)), 0.0, 1.0);

    // A file without a configuration message plays MPE with --mpe: channel 2's bend is the
    // note's own, 48 semitones at full throw. Without --mpe it has the patch's range.
    juce::MidiMessageSequence bent;
    // The bend of +512 on channel 2 is set before the note starts, so the note begins already
    // bent.
    bent.addEvent(juce::MidiMessage::pitchWheel(2, 8192 + 512).withTimeStamp(0));
    bent.addEvent(juce::MidiMessage::noteOn(2, 57, 0.8f).withTimeStamp(10));
    bent.addEvent(juce::MidiMessage::noteOff(2, 57).withTimeStamp(1920));
    writeMidiFile("bent.mid", { bent });
    ASSERT_EQ(run("render bent.mid --mpe --set cutoff=1 -o mpe-bent.wav").exitCode, 0);
    // With the note's own range of 48 semitones, 512 of 8191 is 48 × 512 / 8191 ≈ 3.0004 semitones
    // above key 57 (220 Hz), about 261.7 Hz.
    EXPECT_NEAR(centsAt(readLeft("mpe-bent.wav"), 0.2, 0.9, 220.0 * std::exp2(48.0 * 512 / 8191 / 12)), 0.0, 1.0);
    ASSERT_EQ(run("render bent.mid --set cutoff=1 -o plain-bent.wav").exitCode, 0);
    // The same bend under the patch's 1-semitone range is 512 / 8191 ≈ 0.0625 semitone, 6.25 cents
    // above 220 Hz.
    EXPECT_NEAR(centsAt(readLeft("plain-bent.wav"), 0.2, 0.9, 220.0 * std::exp2(1.0 * 512 / 8191 / 12)), 0.0, 1.0) << "the default patch bends by a semitone";
}
