// Every refusal of the command line in one table: it names what is wrong and what would be
// right, exits non-zero (2 for words it cannot take, 1 for what it could not do) and leaves no
// output behind. Through the built program, in a scratch folder.

#include "support/CliRefusal.h"
#include "support/MidiFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(CliRefusals, EachNamesWhatIsWrongAndWritesNothing)
{
    const CliRunner cli { "ondrel-cli-refusals" };
    const auto& folder = cli.folder;
    testsupport::writeMidiFile(folder.getChildFile("in.mid"), { testsupport::noteTrack({ { 60, 0, 1 } }, 500000) });
    folder.getChildFile("a-folder").createDirectory();
    folder.getChildFile("garbage.xml").replaceWithText("not a patch");
    folder.getChildFile("empty.xml").create();
    ASSERT_EQ(mkfifo(folder.getChildFile("a-fifo").getFullPathName().toRawUTF8(), 0600), 0);
    {
        // A patch file larger than any patch is refused before it is read.
        juce::FileOutputStream huge(folder.getChildFile("huge.xml"));
        ASSERT_TRUE(huge.openedOk());
        huge.writeRepeatedByte(' ', 5 * 1024 * 1024);
    }

    const Refusal refusals[] = {
        // Values by name: the message lists the values there are.
        { "render -o out.wav --set 71=1", 2, "'1' is not a value of 'osc 0 type', a choice of: classic (0), spline (0.01), wavetable (0.02)" },
        { "render -o out.wav --set 368=0.05", 2, "a choice of: 1 (0), 2 (0.01), 3 (0.02), 4 (0.03), 5 (0.04)" },
        { "render -o out.wav --set \"saturation type\"=fuzz", 2, "dist 1 (0), dist 2 (0.01), tube (0.02), crush (0.03), quad tube (0.04)" },
        { "render -o out.wav --set \"osc 0 sync to 1\"=maybe", 2, "a switch of: off (0), on (1)" },
        { "render -o out.wav --set 71=", 2, "is not a value of 'osc 0 type'" },
        // The output file and its format.
        { "render -o out.mp3", 2, "unknown extension '.mp3'; the output's extension picks its format: .wav, .flac, .ogg or .aiff" },
        { "render -o out", 2, "it has no extension" },
        { "render -o out.flac --format float", 2, "--format float writes WAV files only" },
        { "render -o out.wav --format 16", 2, "--format takes 24 or float" },
        { "render -o out.ogg --rate 50000", 2, "cannot hold 50000 Hz" },
        { "render -o out.wav --gain loud", 2, "--gain expects a number" },
        { "render -o out.wav --gain 40", 2, "--gain must lie between -60 and 12" },
        { "render -o out.wav -o other.wav", 2, "--output is given twice" },
        { "render in.mid -o in.mid", 1, "it is an input of this command" },
        { "render -o a-folder", 1, "is a directory" },
        { "render a-folder -o out.wav", 1, "cannot read MIDI file" },
        // Choices by name.
        { "render -o out.wav --note-mode legato", 2, "--note-mode: unknown mode 'legato' (poly, retrigger, mono)" },
        { "render -o out.wav --filter moog", 2, "--filter: unknown model 'moog' (off, ladder, k2pole, diode, svf-lowpass" },
        { "render -o out.wav --shape 1=noise", 2, "--shape: unknown shape 'noise' (sine, triangle, saw, square)" },
        { "render -o out.wav --shape 4=saw", 2, "--shape expects S=SHAPE with S one of 1, 2, 3" },
        // Tables.
        { "render -o out.wav --wavetable 1=expression_", 2, "needs an expression after the prefix" },
        // An expression that does not parse is shown with a caret where reading stopped.
        { "render -o out.wav --wavetable '1=expression_sin(2*pi*w)+sinn(w)'", 1, "'sinn' is not a function, constant or variable", 3 },
        { "render -o out.wav --wavetable 1=missing.wav", 1, "no such file (a table from an expression is written expression_...)" },
        { "render -o out.wav --retime --frobnicate", 2, "unknown option '--frobnicate'" },
        { "params --frobnicate", 2, "unknown option '--frobnicate'" },

        // Patches: what cannot be read, and the words patch takes.
        { "patch check garbage.xml", 1, "'garbage.xml' does not load: it is not XML" },
        { "patch check empty.xml", 1, "'empty.xml' does not load: it is empty" },
        { "patch check missing.xml", 1, "no such file" },
        { "patch check a-fifo", 1, "cannot read patch file 'a-fifo': it is not a regular file" },
        { "patch check huge.xml", 1, "cannot read patch file 'huge.xml': it is larger than 4194304 bytes" },
        { "patch check", 2, "patch check takes one file" },
        { "patch check a.xml b.xml", 2, "patch check takes one file" },
        { "patch save", 2, "patch save needs an output file" },
        { "patch save p.xml q.xml", 2, "writes one file" },
        { "patch save p.xml --set cutoff=2", 2, "outside 0..1" },
        { "patch save p.xml --lfo 1=sine,loop,hz", 2, "a patch holds no free LFO rate" },
        { "patch save p.xml --tail 3", 2, "unknown option '--tail' for patch save" },
        { "patch save out.wav --set 71=2", 2, "is not a value of 'osc 0 type'" },
        { "patch save out.xml --filter moog", 2, "unknown model 'moog'" },
        { "patch save no/such/folder/p.xml", 1, "does not exist" },
        { "patch", 2, "patch needs 'save' or 'check'" },
        { "patch load p.xml", 2, "unknown patch command 'load'" },

        // Wavetables: the expression and the words.
        { "wavetable '' -o out.wav", 2, "the expression is empty" },
        { "wavetable '  ' -o out.wav", 2, "the expression is empty" },
        { "wavetable '7%3%2' -o out.wav", 1, "ondrel: bad expression: Syntax error, unable to split tokens" },
        { "wavetable '(--3)/w' -o out.wav", 1, "ondrel: bad expression: can't get value from (-)" }, // raises at w > 0
        { "wavetable -o out.wav", 2, "needs an expression" },
        { "wavetable w", 2, "needs an output file" },
        { "wavetable w z -o out.wav", 2, "one expression" },
        { "wavetable w -o out.wav --frames 3", 2, "unknown option '--frames'" },
        { "wavetable w -o no/such/folder/out.wav", 1, "does not exist" },
        { "wavetable w -o a-folder", 1, "is a directory" },
    };
    for (const auto& refusal : refusals)
        EXPECT_TRUE(refuses(cli, refusal));
}
