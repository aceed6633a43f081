// The command line as a new user meets it: levels and formats of the written file, choices by
// name, the patch settings that are not parameters, tails, tempo, expressions, patch reports,
// and what it refuses. Through the built program, in a scratch folder.

#include "script/FunctionLibrary.h"
#include "support/CliRunner.h"
#include "support/MidiFiles.h"

#include "engine/ParameterInfo.h"
#include "parameters/ParameterTable.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
// gtest builds a new fixture for each test, so each test gets its own CliRunner, and the helpers
// below resolve every file name inside that runner's folder. This is why tests can reuse names
// such as out.wav or p.xml without clashing.
class CliOptions : public ::testing::Test
{
protected:
    CliRunner cli { "ondrel-cli-options" };
    // This is a reference into cli, so it must stay declared below cli. Members are initialised in
    // declaration order, and moving it above would bind it to a runner that does not exist yet.
    const juce::File& folder = cli.folder;

    CliRun run(const juce::String& arguments) { return cli.run(arguments); }

    // One track of notes at 960 ticks per quarter note, with a tempo event when bpm > 0.
    juce::File writeMidi(const juce::String& name, std::initializer_list<testsupport::MidiNote> notes, double bpm)
    {
        // A quarter note lasts 60,000,000 µs divided by the tempo, so 120 bpm gives 500000 and 60
        // bpm gives 1000000. A bpm of 0 passes 0, which is how the helper's callers ask for a
        // track with no tempo event.
        const int microsecondsPerQuarter = bpm > 0 ? static_cast<int>(60000000.0 / bpm) : 0;
        return testsupport::writeMidiFile(folder.getChildFile(name), { testsupport::noteTrack(notes, microsecondsPerQuarter) });
    }

    // Collects what the reader reports about a written file, so that one test can check its
    // samples, rate, bit depth, float flag and format name together.
    struct Sound
    {
        juce::AudioBuffer<float> audio;
        // This stays 0 when the file could not be read. Code that divides by it, such as
        // onsetSeconds, then only meets an empty buffer.
        double rate = 0;
        unsigned int bits = 0;
        bool isFloat = false;
        juce::String format;
    };

    // Picks a reader among JUCE's basic formats, so the same helper opens .wav, .flac, .aiff and
    // .ogg. A file that no format accepts records a non-fatal failure and returns an empty Sound
    // (no samples, rate 0). The test's later checks then fail with their own messages instead of
    // crashing.
    Sound read(const juce::String& name)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(folder.getChildFile(name)));
        Sound sound;
        if (reader == nullptr)
        {
            ADD_FAILURE() << "cannot read " << name;
            return sound;
        }
        // The buffer is sized from the reader's own channel count and length, so a mono or
        // truncated file shows up as a size mismatch rather than as zeros.
        sound.audio.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
        // The two trues ask the reader to fill both the left and right channels of the buffer.
        reader->read(&sound.audio, 0, sound.audio.getNumSamples(), 0, true, true);
        sound.rate = reader->sampleRate;
        sound.bits = reader->bitsPerSample;
        sound.isFloat = reader->usesFloatingPointData;
        sound.format = reader->getFormatName();
        return sound;
    }

    // The floor of -200 dB turns digital silence, or an empty buffer whose magnitude is 0, into a
    // finite number that comparisons can handle.
    static float peakDb(const juce::AudioBuffer<float>& audio)
    {
        return juce::Decibels::gainToDecibels(audio.getMagnitude(0, audio.getNumSamples()), -200.0f);
    }

    // The first sample above -40 dBFS, in seconds.
    static double onsetSeconds(const Sound& sound)
    {
        // Only channel 0 is scanned. The threshold 0.01 is -40 dBFS, and the index is turned into
        // seconds: sample 48000 at 48 kHz is 1.0 s. A file that never crosses the threshold gives
        // -1, which no expected onset matches.
        for (int i = 0; i < sound.audio.getNumSamples(); ++i)
            if (std::abs(sound.audio.getSample(0, i)) > 0.01f)
                return i / sound.rate;
        return -1.0;
    }

    // Reads whole output files for exact comparisons. Two renders count as the same only when
    // their bytes are equal, not merely when they sound close.
    juce::String text(const juce::String& name) { return folder.getChildFile(name).loadFileAsString(); }
    juce::MemoryBlock bytes(const juce::String& name)
    {
        juce::MemoryBlock block;
        folder.getChildFile(name).loadFileAsData(block);
        return block;
    }
};
} // namespace

// A parse error shows the expression with a caret where reading stopped, and the name there.
TEST_F(CliOptions, ExpressionErrorsPointAtWhereReadingStopped)
{
    // caret is the zero-based column in the expression as given, leading spaces included, where
    // the error mark must point.
    struct Case
    {
        const char* expression;
        const char* message;
        int caret;
    };
    // For example, in "sin(2*pi*w)+sinn(w)" the 's' of 'sinn' is character 12. In "  w*window1+q"
    // the two leading spaces count, so 'q' is at 12 too, not 10.
    const Case cases[] = {
        { "sin(2*pi*w)+sinn(w)", "'sinn' is not a function, constant or variable", 12 },
        { "0.5*(w+(z*foo))", "'foo' is not a function, constant or variable", 10 },
        { "sin (w)", "'sin' takes its argument in parentheses right after its name", 0 },
        { "w+(1-z", "no matching parenthesis: this one is never closed", 2 },
        { "w, z*#", "unexpected '#'", 5 },
        { "  w*window1+q", "'q' is not a function", 12 },
    };
    for (const auto& c : cases)
    {
        // The expression goes in single quotes so that the shell passes parentheses, '*' and '#'
        // through unchanged.
        const auto result = run("wavetable '" + juce::String(c.expression) + "' -o out.wav");
        EXPECT_EQ(result.exitCode, 1) << c.expression;
        // trimEnd drops the final newline, so a correct message splits into exactly three lines:
        // the error, the echoed expression and the caret line.
        const auto lines = juce::StringArray::fromLines(result.err.trimEnd());
        ASSERT_EQ(lines.size(), 3) << result.err;
        EXPECT_TRUE(lines[0].contains(c.message)) << lines[0];
        EXPECT_EQ(lines[1], "  " + juce::String(c.expression));
        // The caret line is indented like the echo, so a caret at column 12 is preceded by 2 + 12
        // = 14 spaces.
        EXPECT_EQ(lines[2], juce::String::repeatedString(" ", 2 + c.caret) + "^") << c.expression;
        // A parse error must leave no output file behind, so each case starts without out.wav.
        EXPECT_FALSE(folder.getChildFile("out.wav").exists());
    }
}

// Every name that the expression library's own tables know must appear in --functions. A function
// added to the library but missing from the help therefore fails here without the test being
// edited.
TEST_F(CliOptions, FunctionsListTheWholeLanguage)
{
    const auto result = run("wavetable --functions");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Searching for "\n  name " only matches a name at the start of an indented line and followed
    // by a space. This keeps a short name such as "sin" from being satisfied by a longer one such
    // as "asin".
    for (const char* name : MirlScript::knownFunctions)
        EXPECT_TRUE(result.out.contains("\n  " + juce::String(name) + " ")) << name;
    for (const auto& [name, value] : MirlScript::knownConstans)
        EXPECT_TRUE(result.out.contains("\n  " + juce::String(name) + " ")) << name;
    // Macros are only required to appear somewhere in the text, since their listing is not checked
    // for line position.
    for (const auto& [name, replacement] : MirlScript::macros)
        EXPECT_TRUE(result.out.contains(juce::String(name))) << name;
    for (const char* variable : { "x", "y", "z", "w" })
        EXPECT_TRUE(result.out.contains("\n  " + juce::String(variable) + " ")) << variable;
    // Operators are only plain substrings, so this checks that each one is mentioned, not how it
    // is described.
    for (const char* op : { "+", "-", "*", "/", "^", "%" })
        EXPECT_TRUE(result.out.contains(op)) << op;
}

// A table given without its prefix is an expression when no file has that name.
TEST_F(CliOptions, AWavetableWithoutItsPrefixIsAnExpressionWhenNoFileHasItsName)
{
    // Both renders share these options, including a fixed tail, so the two files can differ only
    // through how the table was spelled.
    const juce::String options = "--tail 0.2 --set 5=0";
    ASSERT_EQ(run("render -o prefixed.wav " + options + " --wavetable '1=expression_sin(2*pi*w)*(1-z)'").exitCode, 0);
    const auto bare = run("render -o bare.wav " + options + " --wavetable '1=sin(2*pi*w)*(1-z)'");
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    // Equal bytes show that a bare table with no matching file is read as exactly the same
    // expression as the prefixed one.
    EXPECT_EQ(bytes("prefixed.wav"), bytes("bare.wav"));
    // This render picks the wavetable type but gives no table. Its differing bytes show that the
    // bare table above was really loaded and not silently dropped.
    ASSERT_EQ(run("render -o init.wav " + options + " --set 71=wavetable").exitCode, 0);
    EXPECT_NE(bytes("bare.wav"), bytes("init.wav"));
}

TEST_F(CliOptions, GainSetsTheOutputLevelAndClippingIsReportedWithItsCount)
{
    // 16 notes at once: the default level clips.
    std::initializer_list<testsupport::MidiNote> chord = { { 48, 0, 2 }, { 52, 0, 2 }, { 55, 0, 2 }, { 59, 0, 2 }, { 60, 0, 2 }, { 62, 0, 2 },
                                                           { 64, 0, 2 }, { 65, 0, 2 }, { 67, 0, 2 }, { 69, 0, 2 }, { 71, 0, 2 }, { 72, 0, 2 },
                                                           { 74, 0, 2 }, { 76, 0, 2 }, { 77, 0, 2 }, { 79, 0, 2 } };
    // At 120 bpm each note holds two quarters, 1 s, so all sixteen sound together for the whole
    // chord.
    writeMidi("chord.mid", chord, 120);

    // A float file keeps values above full scale, which makes this render the reference: stderr
    // must be empty and its peak is measured unclipped.
    const auto loud = run("render chord.mid -o loud.wav --tail 0.5 --format float");
    ASSERT_EQ(loud.exitCode, 0) << loud.err;
    EXPECT_EQ(loud.err, "") << "a float file cannot clip";
    const float loudPeak = peakDb(read("loud.wav").audio);
    // This checks the test's own precondition. If the chord stopped exceeding full scale, the
    // clipping checks below would prove nothing.
    EXPECT_GT(loudPeak, 0.5f) << "the test needs a render that clips";
    EXPECT_TRUE(read("loud.wav").isFloat);

    // Without --format the file is 24-bit, which cannot hold values beyond full scale, so the same
    // render must warn.
    const auto clipped = run("render chord.mid -o clipped.wav --tail 0.5");
    ASSERT_EQ(clipped.exitCode, 0) << clipped.err;
    int count = 0;
    // The count must follow "warning: " directly. getIntValue reads the leading digits, so a
    // message that put words before the number would give 0 and fail the next check.
    const auto afterCount = clipped.err.fromFirstOccurrenceOf("warning: ", false, false);
    count = afterCount.getIntValue();
    EXPECT_GT(count, 0) << clipped.err;
    EXPECT_TRUE(clipped.err.contains("samples clipped")) << clipped.err;
    EXPECT_TRUE(clipped.err.contains("--gain")) << clipped.err;
    // The count is the samples of both channels beyond full scale in the float render.
    const auto& floatAudio = read("loud.wav").audio;
    // Counts samples above 1.0 on both channels of the float render. Matching the warning's count
    // shows that the count is per channel sample and that the 24-bit and float renders carry the
    // same signal before they are written.
    int beyond = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < floatAudio.getNumSamples(); ++i)
            beyond += std::abs(floatAudio.getSample(channel, i)) > 1.0f ? 1 : 0;
    EXPECT_EQ(count, beyond);

    // The suggested gain keeps the same render under full scale.
    const int suggested = clipped.err.fromFirstOccurrenceOf("--gain ", false, false).getIntValue();
    // The number after "--gain " in the warning is read as an integer and fed back in. The rerun
    // must then stay below 0 dBFS with an empty stderr.
    const auto quiet = run("render chord.mid -o quiet.wav --tail 0.5 --gain " + juce::String(suggested));
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_LT(peakDb(read("quiet.wav").audio), 0.0f);

    // --gain is the output gain in dB: 12 dB less is 12 dB quieter (the default is -6.02).
    const auto lower = run("render chord.mid -o lower.wav --tail 0.5 --format float --gain -18.0206");
    ASSERT_EQ(lower.exitCode, 0) << lower.err;
    // The default gain is -6.0206 dB, so -18.0206 is 12 dB lower. The float peak must fall by the
    // same 12 dB, within 0.05 dB.
    EXPECT_NEAR(peakDb(read("lower.wav").audio), loudPeak - 12.0f, 0.05f);
}

TEST_F(CliOptions, TheOutputsExtensionPicksItsFormat)
{
    struct Case
    {
        const char* file;
        const char* format;
        unsigned int bits;
    };
    // A bits value of 0 means the bit depth is not checked, as for the Ogg case.
    const Case cases[] = { { "a.wav", "WAV file", 24 }, { "a.flac", "FLAC file", 24 }, { "a.aiff", "AIFF file", 24 }, { "a.ogg", "Ogg-Vorbis file", 0 } };
    for (const auto& c : cases)
    {
        // With no MIDI file given, the command renders its demo phrase, so this only exercises the
        // output side.
        const auto result = run("render -o " + juce::String(c.file) + " --tail 0.3");
        ASSERT_EQ(result.exitCode, 0) << c.file << ": " << result.err;
        const auto sound = read(c.file);
        EXPECT_EQ(sound.format, c.format) << c.file;
        if (c.bits > 0)
        {
            EXPECT_EQ(sound.bits, c.bits) << c.file;
        }
        EXPECT_EQ(sound.rate, 48000.0) << c.file;
        // A level above -30 dBFS shows that the file holds the render and not silence.
        EXPECT_GT(peakDb(sound.audio), -30.0f) << c.file;
    }
}

// Without --tail a render lasts until the sound has died away: here a long reverb, which
// would be cut at 2 s after the last note.
TEST_F(CliOptions, ARenderRunsUntilItsSoundHasDiedAway)
{
    // Half a quarter at 120 bpm is 0.25 s, which is the lastNote value below.
    writeMidi("short.mid", { { 60, 0, 0.5 } }, 120);
    const auto dry = run("render short.mid -o dry.wav");
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    const auto reverb = run("render short.mid -o wet.wav --set \"reverb mix\"=0.5 --set \"reverb size\"=0.9");
    ASSERT_EQ(reverb.exitCode, 0) << reverb.err;

    const double lastNote = 0.25;
    for (const char* name : { "dry.wav", "wet.wav" })
    {
        const auto sound = read(name);
        const int n = sound.audio.getNumSamples();
        // The 100 ms window is 4800 samples at 48 kHz.
        const int quiet = static_cast<int>(0.1 * sound.rate);
        // The file must be long enough to hold both the note and the quiet window, or the
        // magnitude checks below would read out of range.
        ASSERT_GT(n, static_cast<int>(lastNote * sound.rate) + quiet) << name;
        // The last 100 ms are below -90 dBFS, the sample before them is not (up to the 24-bit
        // file's rounding).
        EXPECT_LT(juce::Decibels::gainToDecibels(sound.audio.getMagnitude(n - quiet, quiet), -200.0f), -89.95f) << name;
        // Together, the two checks place the file's end just where the level has spent its last
        // 100 ms under -90 dBFS. The ±0.05 dB margins absorb the 24-bit file's rounding.
        EXPECT_GE(juce::Decibels::gainToDecibels(sound.audio.getMagnitude(n - quiet - 1, 1), -200.0f), -90.05f) << name;
    }
    // The dry sound must end within 1 s of the note, under (0.25 + 1) × 48000 = 60000 samples.
    EXPECT_LT(read("dry.wav").audio.getNumSamples(), static_cast<int>((lastNote + 1.0) * 48000));
    // The reverb must run past 2.75 s, that is 132000 samples. A fixed 2 s tail would have cut it
    // short.
    EXPECT_GT(read("wet.wav").audio.getNumSamples(), static_cast<int>((lastNote + 2.5) * 48000)) << "the reverb rings longer than 2 s";

    // --tail still fixes the length.
    ASSERT_EQ(run("render short.mid -o fixed.wav --set \"reverb mix\"=0.5 --tail 1").exitCode, 0);
    // With --tail 1 the length is exact: (0.25 + 1) × 48000 = 60000 samples, even though the
    // reverb is still ringing.
    EXPECT_EQ(read("fixed.wav").audio.getNumSamples(), static_cast<int>((lastNote + 1.0) * 48000));
}

// A file's own tempo map times its notes; a file without one is read at --bpm, and --retime
// reads any file at --bpm.
TEST_F(CliOptions, BpmTimesTheDemoAndFilesWithoutATempo)
{
    // At the file's 120 bpm, beat 2 is 1.0 s.
    writeMidi("tempo.mid", { { 60, 2, 1 } }, 120); // the note starts at beat 2
    // A bpm of 0 writes no tempo event, so this file's timing is left to the command line.
    writeMidi("plain.mid", { { 60, 2, 1 } }, 0);
    struct Case
    {
        const char* arguments;
        double onset;
    };
    // Each onset is beat 2 at the tempo that wins. At 120 bpm that is 1.0 s, at 60 it is 2.0 s and
    // at 240 it is 0.5 s. --bpm only wins over the file's own tempo when --retime is given.
    const Case cases[] = {
        { "render plain.mid --tail 0.1", 1.0 },               // no tempo, no --bpm: 120
        { "render plain.mid --tail 0.1 --bpm 60", 2.0 },      // no tempo: --bpm times the notes
        { "render tempo.mid --tail 0.1 --bpm 60", 1.0 },      // the file's tempo times them
        { "render tempo.mid --tail 0.1 --bpm 60 --retime", 2.0 },
        { "render tempo.mid --tail 0.1 --bpm 240 --retime", 0.5 },
    };
    for (const auto& c : cases)
    {
        const auto result = run(juce::String(c.arguments) + " -o out.wav");
        ASSERT_EQ(result.exitCode, 0) << c.arguments << ": " << result.err;
        // 5 ms is 240 samples at 48 kHz, which covers the note's rise to the -40 dBFS threshold.
        EXPECT_NEAR(onsetSeconds(read("out.wav")), c.onset, 0.005) << c.arguments;
    }
    // The demo's four bars follow --bpm: at 60 they last twice as long as at 120.
    ASSERT_EQ(run("render -o fast.wav --tail 0").exitCode, 0);
    ASSERT_EQ(run("render -o slow.wav --tail 0 --bpm 60").exitCode, 0);
    // With --tail 0 the length is the demo alone, so halving the tempo doubles it, within 2
    // samples of rounding.
    EXPECT_NEAR(read("slow.wav").audio.getNumSamples(), 2 * read("fast.wav").audio.getNumSamples(), 2);
}

// Choices by name set the same value as their index × 0.01, and the patch settings beside the
// parameters reach the patch.
TEST_F(CliOptions, ChoicesByNameAndPatchSettingsReachThePatch)
{
    // Each named choice must store the number that the numeric form of the second command gives.
    // For example, unison voices 5 is the fifth choice of 1..5, so index 4, which is 0.04 on
    // parameter 368.
    ASSERT_EQ(run("patch save named.xml --set 71=wavetable --set \"unison voices\"=5 --set 367=12 --set \"osc 1 mod type\"=pwm").exitCode, 0);
    ASSERT_EQ(run("patch save numbers.xml --set 71=0.02 --set 368=0.04 --set 367=0.11 --set 124=0.06").exitCode, 0);
    // The whole saved text is compared, so any parameter that the names set differently from the
    // numbers fails here.
    EXPECT_EQ(text("named.xml"), text("numbers.xml"));

    // Note mode, filter model and oscillator shapes are not parameters. They are saved as
    // attributes of the root element, checked below.
    const auto saved = run("patch save settings.xml --note-mode mono --filter svf-highpass --shape 2=square --shape 3=sine");
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const auto root = juce::parseXML(text("settings.xml"));
    ASSERT_NE(root, nullptr);
    // Choices are saved as their position in the lists that the refusal messages print. Mono is
    // index 2 of poly, retrigger, mono.
    EXPECT_EQ(root->getIntAttribute("note_mode"), 2);
    EXPECT_EQ(root->getIntAttribute("filter_type"), 5);
    // Slots on the command line count from 1 while the attributes count from 0. So --shape
    // 2=square lands in shape_1 as 3 (sine, triangle, saw, square), --shape 3=sine lands in
    // shape_2 as 0, and shape_0 keeps 2 with no option for it.
    EXPECT_EQ(root->getIntAttribute("classic_oscillator_shape_0"), 2);
    EXPECT_EQ(root->getIntAttribute("classic_oscillator_shape_1"), 3);
    EXPECT_EQ(root->getIntAttribute("classic_oscillator_shape_2"), 0);
    // The editor's menu text names a model too.
    ASSERT_EQ(run("patch save menu.xml --filter 'Diode ladder'").exitCode, 0);
    // The menu's spelling resolves to the same model as the short name diode, index 3.
    EXPECT_EQ(juce::parseXML(text("menu.xml"))->getIntAttribute("filter_type"), 3);
}

// --osc-shape and --wavetable switch their slot to the spline or wavetable type, unless --set
// says otherwise; the last of them for a slot decides.
TEST_F(CliOptions, ShapesAndTablesChooseTheirSlotsType)
{
    struct Case
    {
        const char* options;
        // A type value of 0, 0.01 or 0.02 becomes 0, 1 or 2 once multiplied by 100: classic,
        // spline or wavetable.
        std::array<int, 3> types; // per slot, round(value × 100)
    };
    // The last two cases give the same two options in opposite orders. The option that comes later
    // decides the slot's type.
    const Case cases[] = {
        { "", { 0, 0, 0 } },
        { "--osc-shape 1=saw", { 1, 0, 0 } },
        { "--wavetable '2=expression_sin(2*pi*w)'", { 0, 2, 0 } },
        { "--osc-shape 3=sine --set 171=classic", { 0, 0, 0 } },
        { "--wavetable '1=expression_w' --osc-shape 1=saw", { 1, 0, 0 } },
        { "--osc-shape 1=saw --wavetable '1=expression_w'", { 2, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto result = run("patch save p.xml " + juce::String(c.options));
        ASSERT_EQ(result.exitCode, 0) << c.options << ": " << result.err;
        const auto document = juce::parseXML(text("p.xml"));
        ASSERT_NE(document, nullptr);
        const auto* params = document->getChildByName("params");
        ASSERT_NE(params, nullptr);
        for (int slot = 0; slot < 3; ++slot)
        {
            // Parameters are saved as children named data_ followed by their index. A missing
            // element is read here as 0, the classic type.
            const auto* value = params->getChildByName("data_" + juce::String(params::osc_type(slot)));
            const double type = value != nullptr ? value->getDoubleAttribute("value") : 0.0;
            // lround absorbs floating-point error, so a stored 0.02 that multiplies to 1.9999…
            // still counts as 2.
            EXPECT_EQ(static_cast<int>(std::lround(type * 100)), c.types[static_cast<size_t>(slot)]) << c.options << ", slot " << slot + 1;
        }
    }
}

TEST_F(CliOptions, ParamsShowKindChoicesAndRangeInTheEditorsUnits)
{
    const auto result = run("params");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = juce::StringArray::fromLines(result.out.trimEnd());
    // There is one line per parameter, so line i describes parameter i and the table below can
    // index lines by parameter.
    ASSERT_EQ(lines.size(), kNumParameters);
    // These are substrings that each line must contain. Parameter 61 has no name of its own and is
    // listed as param_61.
    const std::pair<int, const char*> expected[] = {
        { params::filter_cutoff, "continuous" },       { params::filter_cutoff, "0 hz .. 22050 hz" },
        { params::env_attack(0), "0.000 sec .. 8.000 sec" },
        { params::osc_tune(1), "-36 semitones .. 36 semitones" },
        { params::osc_type(0), "classic | spline | wavetable" }, { params::osc_type(0), "choice" },
        { params::unison_voices, "1 | 2 | 3 | 4 | 5" },  { params::pitch_bend_range, "choice" },
        { params::reverb_color, "100% dark .. 100% bright" }, { params::env_curvyness(2), "% exponential" },
        { params::osc_sync_to_0(1), "switch" },         { params::lfo_rate(0), "hz free, or" },
        { params::filter_type, "reserved" },            { params::filter_type, "does nothing (the filter model is --filter)" },
        { params::volume, "does nothing (the output gain is --gain)" }, { params::filter_decimate, "does nothing" },
        { params::compressor_mix, "compressor mix" },   { 61, "param_61" },
    };
    for (const auto& [index, part] : expected)
        EXPECT_TRUE(lines[index].contains(part)) << lines[index];

    // The JSON form is an array indexed the same way, with choices given as an array of names.
    const auto json = juce::JSON::parse(run("params --json").out);
    ASSERT_EQ(json.size(), kNumParameters);
    EXPECT_EQ(json[params::osc_type(2)]["kind"].toString(), "choice");
    EXPECT_EQ(json[params::osc_type(2)]["choices"][2].toString(), "wavetable");
    // A parameter described as doing nothing is also reported as not automatable, unlike the
    // cutoff.
    EXPECT_FALSE(static_cast<bool>(json[params::volume]["automatable"]));
    EXPECT_TRUE(static_cast<bool>(json[params::filter_cutoff]["automatable"]));
}

TEST_F(CliOptions, PatchCheckSaysWhatAFileHoldsAndWarnsWhenItHoldsNothing)
{
    // Two --mod options and one wavetable. The report below must count both matrix entries and
    // name the table.
    ASSERT_EQ(run("patch save full.xml --mod \"lfo 1>filter cutoff=0.5\" --mod \"env 2>osc 1 tune=0.2\" "
                  "--wavetable '2=expression_sin(2*pi*w)'").exitCode, 0);
    const auto full = run("patch check full.xml");
    ASSERT_EQ(full.exitCode, 0) << full.err;
    EXPECT_EQ(juce::StringArray::fromLines(full.out)[0], "full.xml loads");
    for (const char* part : { "root element: <Ondrel>", "matrix entries: 2", "aux assignments: 0", "shapes: 3 of 3 oscillators, 5 of 5 LFOs",
                              "osc 2 'expression_sin(2*pi*w)'", "parameters: all 423" })
        EXPECT_TRUE(full.out.contains(part)) << part << "\n" << full.out;
    // A full patch produces no warning at all.
    EXPECT_EQ(full.err, "");

    // Another root loads, as any document does, but sets nothing.
    folder.getChildFile("other.xml").replaceWithText("<?xml version=\"1.0\"?>\n<Preset name=\"pad\"><knob value=\"3\"/></Preset>\n");
    // A well-formed document with another root still exits 0, because it loads. The only signal is
    // the warning that it sets nothing.
    const auto other = run("patch check other.xml");
    EXPECT_EQ(other.exitCode, 0) << other.err;
    EXPECT_TRUE(other.out.contains("root element: <Preset>")) << other.out;
    EXPECT_TRUE(other.out.contains("parameters: none")) << other.out;
    EXPECT_TRUE(other.err.contains("warning: 'other.xml' holds nothing of a patch")) << other.err;
}

// Each subcommand's --help is its own usage, and fits one screen.
TEST_F(CliOptions, EverySubcommandHasAHelpOfOneScreen)
{
    struct Case
    {
        const char* arguments;
        const char* usage;
    };
    // -h anywhere after a command shows that command's usage and exits 0, even when other options
    // precede it and the MIDI file does not exist.
    const Case cases[] = {
        { "--help", "usage: ondrel render [FILE.mid] -o OUT [OPTIONS]" },
        { "render --help", "usage: ondrel render [FILE.mid] -o OUT [OPTIONS]" },
        { "render song.mid --gain 3 -h", "usage: ondrel render" },
        { "patch --help", "usage: ondrel patch save OUT" },
        { "patch save --help", "usage: ondrel patch save OUT [PATCH OPTIONS]" },
        { "patch check --help", "usage: ondrel patch check FILE" },
        { "params --help", "usage: ondrel params [--json]" },
        { "wavetable --help", "usage: ondrel wavetable EXPRESSION -o OUT.wav" },
    };
    for (const auto& c : cases)
    {
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << c.arguments;
        EXPECT_TRUE(result.out.contains(c.usage)) << c.arguments << "\n" << result.out;
        const auto lines = juce::StringArray::fromLines(result.out);
        // One screen is taken as at most 50 lines, none longer than 110 characters.
        EXPECT_LE(lines.size(), 50) << c.arguments;
        for (const auto& line : lines)
            EXPECT_LE(line.length(), 110) << c.arguments << ": " << line;
    }
    // render's own help must name every option with its argument form, so an option added without
    // help text is caught here.
    const auto render = run("render --help").out;
    for (const char* option : { "--gain DB", "--format 24|float", "--tail SEC", "--bpm BPM", "--retime", "--note-mode MODE", "--filter MODEL",
                                "--shape S=SHAPE", "--osc-shape S=SHAPE", "--wavetable S=TABLE", "--set NAME=VALUE", "--preset FILE" })
        EXPECT_TRUE(render.contains(option)) << option;
}
