/*
 * Tests the Scala readers, the table builder, the file loader and the hand-over of tables.
 * readScale and readKeyboardMapping turn text into a value or an error with text(), and buildTable
 * joins a scale and a mapping into a frequency and a mapped flag for each key. readTuningFile
 * refuses paths by type and size, and TuningExchange passes published tables to a render side that
 * takes the newest only when it calls acquire. The helpers build scale text and measure intervals
 * so results can be compared with exact ratios.
 */
#include "tuning/ScalaFiles.h"
#include "tuning/Tuning.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace
{
using namespace tuning;

// Builds an n-tone equal scale as Scala text: a comment, a description, the count, then n - 1
// cents values rounded to five decimals and a closing 2/1. The octave is exact while inner steps
// carry rounding of at most 5e-6 cents; for n = 19 the first pitch reads 63.15789.
std::string equalDivisions(int n)
{
    std::string text = "! " + std::to_string(n) + "-edo.scl\n!\n" + std::to_string(n) + " equal divisions of the octave\n " + std::to_string(n) + "\n!\n";
    for (int k = 1; k < n; ++k)
        text += juce::String(1200.0 * k / n, 5).toStdString() + "\n";
    return text + "2/1\n";
}

// Ptolemy's intense diatonic: the major scale in small whole numbers.
const std::string justMajor = "! just.scl\r\nJust major\r\n7\r\n9/8\r\n5/4   major third\r\n4/3\r\n3/2\r\n5/3\r\n15/8\r\n2\r\n";
// Ratios of degrees 0 to 6 of justMajor, degree 0 being the unison, used to check both the read
// cents and the frequency of each key.
const double justRatios[] = { 1.0, 9.0 / 8.0, 5.0 / 4.0, 4.0 / 3.0, 3.0 / 2.0, 5.0 / 3.0, 15.0 / 8.0 };

// The white keys play the scale from middle C up, A above it at 440 Hz; the black keys are silent.
const std::string whiteKeys = "! white.kbm\n12\n0\n127\n60\n69\n440.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";

// Interval from b up to a in cents; for example, 3/2 over 1 gives about 701.955.
double cents(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}
} // namespace

TEST(ScalaFiles, ScalesReadCentsRatiosAndLabels)
{
    const auto edo = readScale(equalDivisions(19));
    ASSERT_TRUE(edo.value) << edo.error.text();
    EXPECT_EQ(edo.value->description, "19 equal divisions of the octave");
    // Eighteen cents lines plus the 2/1 give 19 pitches, and the last one sets the period to 1200
    // cents.
    ASSERT_EQ(edo.value->size(), 19);
    EXPECT_NEAR(edo.value->cents[0], 63.15789, 1e-9);
    EXPECT_NEAR(edo.value->period(), 1200.0, 1e-9);
    // Degree -1 wraps down one period: 18/19 of 1200 minus 1200, about -63.158; the 1e-4 tolerance
    // absorbs the five-decimal rounding.
    EXPECT_NEAR(edo.value->centsOfDegree(-1), 1200.0 * 18 / 19 - 1200.0, 1e-4);
    // Degree 40 is two periods plus degree 2: 2400 + 2 x 63.158.
    EXPECT_NEAR(edo.value->centsOfDegree(40), 2400.0 + 1200.0 * 2 / 19, 1e-4);

    // CRLF line endings and a label after 5/4 still read as seven pitches.
    const auto just = readScale(justMajor);
    ASSERT_TRUE(just.value) << just.error.text();
    for (int degree = 0; degree < 7; ++degree)
        EXPECT_NEAR(just.value->centsOfDegree(degree), cents(justRatios[degree], 1.0), 1e-9) << degree;

    // An empty first line gives an empty description, and a value carrying a sign, a label or a
    // trailing dot still reads as cents, here -25.5 and 1200.
    const auto oddities = readScale("\n2\n  -25.5 a label\n+1200.\n");
    ASSERT_TRUE(oddities.value) << oddities.error.text();
    EXPECT_EQ(oddities.value->description, "");
    EXPECT_DOUBLE_EQ(oddities.value->cents[0], -25.5);
}

TEST(ScalaFiles, KeyboardMappingsPlaceTheScaleOnTheKeys)
{
    // The reference key 69 falls on map entry 9, which is degree 5, and each 12 keys advance 7
    // degrees, one 2/1 period, which is why the expected frequency doubles per octave.
    const auto mapping = readKeyboardMapping(whiteKeys);
    ASSERT_TRUE(mapping.value) << mapping.error.text();
    const auto scale = readScale(justMajor);
    const auto table = buildTable(*scale.value, *mapping.value);
    EXPECT_FALSE(table.standard);

    // A is the sixth degree (5/3 above C), so C plays 264 Hz.
    const double c = 440.0 * 3.0 / 5.0;
    const int whites[] = { 0, 2, 4, 5, 7, 9, 11 };
    for (int octave = -2; octave <= 2; ++octave)
        for (int d = 0; d < 7; ++d)
        {
            const int key = 60 + 12 * octave + whites[d];
            ASSERT_TRUE(table.mapped[static_cast<size_t>(key)]) << key;
            EXPECT_NEAR(table.hz[static_cast<size_t>(key)], c * justRatios[d] * std::exp2(octave), 1e-9) << key;
            // Degrees 2 and 6 (keys 64 and 71 in the middle octave) are followed by white keys, so
            // only the other five degrees have a silent key above them.
            if (d != 2 && d != 6)
                EXPECT_FALSE(table.mapped[static_cast<size_t>(key + 1)]) << "black key " << key + 1;
        }

    // Without a mapping: every key the next degree, middle C at 261.63 Hz.
    const auto edo = readScale(equalDivisions(19));
    // A default KeyboardMapping gives key 60 degree 0 at 261.6255653005986 Hz and each next key
    // the next degree, so key 79, 19 keys up, is one period higher (double) and key 41 is half.
    const auto linear = buildTable(*edo.value, KeyboardMapping {});
    EXPECT_NEAR(linear.hz[60], 261.6255653005986, 1e-9);
    EXPECT_NEAR(cents(linear.hz[61], linear.hz[60]), 1200.0 / 19, 1e-4); // the file holds five decimals
    EXPECT_NEAR(linear.hz[79], 2 * 261.6255653005986, 1e-9);
    EXPECT_NEAR(linear.hz[41], 261.6255653005986 / 2, 1e-9);

    // Keys outside the range are silent.
    const auto narrow = readKeyboardMapping("0\n48\n72\n60\n60\n261.6255653\n0\n");
    // Size 0 steps keys straight through the degrees, and 48 and 72 bound an inclusive range
    // outside which keys are unmapped.
    ASSERT_TRUE(narrow.value) << narrow.error.text();
    const auto ranged = buildTable(*edo.value, *narrow.value);
    EXPECT_FALSE(ranged.mapped[47]);
    EXPECT_TRUE(ranged.mapped[48]);
    EXPECT_TRUE(ranged.mapped[72]);
    EXPECT_FALSE(ranged.mapped[73]);
}

TEST(ScalaFiles, ExtremeButReadableFilesGiveFiniteFrequencies)
{
    // A period of a million cents repeats far beyond hearing: every key stays finite and within bounds.
    const auto scale = readScale("huge\n1\n1000000.0\n");
    ASSERT_TRUE(scale.value);
    // Reference key 127 at 100000 Hz and degrees 100000 apart are far outside hearing; each table,
    // default or mapped, must still stay finite and between lowestHz and highestHz.
    const auto mapping = readKeyboardMapping("1\n0\n127\n0\n127\n100000\n100000\n100000\n");
    ASSERT_TRUE(mapping.value) << mapping.error.text();
    for (const auto& table : { buildTable(*scale.value, KeyboardMapping {}), buildTable(*scale.value, *mapping.value) })
        for (int key = 0; key < 128; ++key)
        {
            EXPECT_TRUE(std::isfinite(table.hz[static_cast<size_t>(key)]));
            EXPECT_GE(table.hz[static_cast<size_t>(key)], lowestHz);
            EXPECT_LE(table.hz[static_cast<size_t>(key)], highestHz);
        }
}

TEST(TuningFiles, OnlyRegularFilesOfATuningsSizeAreRead)
{
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const auto good = folder.getChildFile("good.scl");
    good.replaceWithText(justMajor);
    const auto big = folder.getChildFile("big.scl");
    // One byte more than maxFileBytes.
    big.replaceWithText(std::string(maxFileBytes + 1, '!'));
    const auto pipe = folder.getChildFile("pipe.scl");
    // A named pipe that nothing writes to, refused like the directory and /dev/zero.
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);

    std::string error;
    EXPECT_EQ(readTuningFile(good, error), justMajor);
    const std::pair<juce::String, const char*> refused[] = {
        { folder.getChildFile("missing.scl").getFullPathName(), "no such file" },
        { folder.getFullPathName(), "is not a regular file" },
        { pipe.getFullPathName(), "is not a regular file" },
        { "/dev/zero", "is not a regular file" },
        { big.getFullPathName(), "is larger than 256 KB" },
    };
    for (const auto& [path, message] : refused)
    {
        // Cleared each time, so find checks only this call's message.
        error.clear();
        EXPECT_FALSE(readTuningFile(juce::File(path), error)) << path;
        EXPECT_NE(error.find(message), std::string::npos) << path << ": " << error;
    }
}

TEST(TuningExchange, TheRenderTakesTheNewestTableAndKeepsItUntilItAsksAgain)
{
    TuningExchange exchange;
    // Before anything is published, acquire gives the standard table.
    EXPECT_TRUE(exchange.acquire().standard);
    TuningTable table;
    table.standard = false;
    for (int k = 1; k <= 3; ++k)
    {
        table.hz.fill(100.0 * k);
        // Three publishes before any acquire: only the last, filled with 300, is ever seen, and
        // the 100 and 200 tables are passed over.
        exchange.publish(table);
    }
    EXPECT_TRUE(exchange.current().standard) << "nothing changes before the render asks";
    EXPECT_EQ(exchange.acquire().hz[5], 300.0);
    // With nothing new published, a second acquire keeps the same table.
    EXPECT_EQ(exchange.acquire().hz[5], 300.0);
    table.hz.fill(400.0);
    exchange.publish(table);
    // current reports what the render last took, so a publish alone does not change it.
    EXPECT_EQ(exchange.current().hz[5], 300.0);
    EXPECT_EQ(exchange.acquire().hz[5], 400.0);
}
