/*
 * Feeds randomly mutated copies of a scale and a keyboard mapping to the tuning readers and the
 * processor. mutate applies one to four random edits, and lineCount gives the number of lines an
 * error may point at. Each read must either fail with a line inside the text or, when both texts
 * parse, makeTuning must give frequencies within bounds. Every tenth accepted tuning is also
 * installed in a prepared processor and played, and its output must stay finite.
 */
#include "engine/PluginProcessor.h"
#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

// Scale files and keyboard mappings come from strangers' tuning archives. Mutated files are
// either refused with a line inside the file, or make a table of finite frequencies that
// plays; none crashes the reader.
namespace
{
using Random = std::mt19937;

// Draws from the closed range low to high; at is only called while text is non-empty, so high
// never falls below low.
int uniform(Random& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

// Twelve pitches mixing cents and ratios, the starting text for scale mutations.
const std::string scale = "! meantone.scl\n!\nQuarter-comma meantone\n 12\n!\n76.04900\n193.15686\n310.26471\n5/4\n503.42157\n"
                          "579.47057\n696.57843\n25/16\n889.73529\n1006.84314\n1082.89214\n2/1\n";
const std::string keymap = "! white.kbm\n12\n0\n127\n60\n69\n440.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";

std::string mutate(const std::string& original, Random& random)
{
    // Values at the edges of what a reader must handle: overflow, not-a-number, infinity, division
    // by zero, lone signs and dots, large and boundary numbers, comment marks and bare carriage
    // returns.
    static const std::vector<std::string> words { "0", "-1", "1e309", "nan", "inf", "x", "X", "3/0", "0/0", "-3/2", "99999999999999999999/1",
                                                  "1.5e300", ".", "..", "+.5", "1/", "/2", "100000", "1024", "1025", "128", "!", "\r", "\0" };
    std::string text = original;
    const auto at = [&] { return static_cast<size_t>(uniform(random, 0, static_cast<int>(text.size()) - 1)); };
    // One to four edits per file; a truncation can empty the text, which ends the loop early.
    const int edits = uniform(random, 1, 4);
    for (int e = 0; e < edits && !text.empty(); ++e)
    {
        switch (uniform(random, 0, 5))
        {
            // Any byte value, control and non-ASCII bytes included.
            case 0: text[at()] = static_cast<char>(uniform(random, 0, 255)); break;
            case 1: text.insert(at(), words[static_cast<size_t>(uniform(random, 0, static_cast<int>(words.size()) - 1))]); break;
            // erase clamps the count at the end of the string, so erasing past the end only
            // shortens it.
            case 2: text.erase(at(), static_cast<size_t>(uniform(random, 1, 12))); break;
            case 3: text.insert(at(), "\n"); break;
            case 4:
            {
                // A line repeated: more pitches or map entries than the count says.
                const size_t from = text.find('\n', at());
                // The copy starts at the next newline after a random position, so what is inserted
                // is one or more whole or partial lines; with no newline after that position the
                // text stays as it is.
                if (from != std::string::npos)
                    text.insert(from, text.substr(from, static_cast<size_t>(uniform(random, 1, 40))));
                break;
            }
            // Truncates at a random position, which can cut a file mid-line or leave it empty.
            default: text = text.substr(0, at()); break;
        }
    }
    return text;
}

// Counts lines as a reader may number them: a newline ends a line, and so does a lone carriage
// return, while CRLF counts once, so "a\r\nb\rc" gives 3. A trailing break counts an empty last
// line, so an error reported there is still in range.
int lineCount(const std::string& text)
{
    int lines = 1;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++lines;
    return lines;
}
} // namespace

TEST(TuningFuzz, MutatedFilesAreRefusedByALineOrPlayFiniteFrequencies)
{
    // Fixed seed, so any failure repeats from run to run.
    Random random(2025);
    OndrelAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round)
    {
        // Rounds cycle in threes: round % 3 == 0 mutates only the scale, 1 only the mapping, and 2
        // both.
        const bool scaleMutates = round % 3 != 1;
        const std::string scaleText = scaleMutates ? mutate(scale, random) : scale;
        const std::string keymapText = scaleMutates && round % 3 == 0 ? keymap : mutate(keymap, random);

        const auto readScale = tuning::readScale(scaleText);
        if (!readScale.value)
        {
            EXPECT_GE(readScale.error.line, 1);
            EXPECT_LE(readScale.error.line, lineCount(scaleText)) << readScale.error.text();
        }
        const auto readMapping = tuning::readKeyboardMapping(keymapText);
        if (!readMapping.value)
        {
            EXPECT_GE(readMapping.error.line, 1);
            EXPECT_LE(readMapping.error.line, lineCount(keymapText)) << readMapping.error.text();
        }

        const auto made = tuning::makeTuning(scaleText, keymapText, "fuzz.scl", "fuzz.kbm");
        // makeTuning must succeed exactly when both texts read on their own.
        ASSERT_EQ(made.tuning.has_value(), readScale.value && readMapping.value);
        if (!made.tuning)
            continue;
        ++accepted;
        for (double hz : made.tuning->table.hz)
            ASSERT_TRUE(std::isfinite(hz) && hz >= tuning::lowestHz && hz <= tuning::highestHz) << scaleText << "\n" << keymapText;

        // Every tenth accepted tuning plays a few notes.
        if (accepted % 10 != 0)
            continue;
        // An empty string from setTuning means the tuning was installed.
        ASSERT_EQ(processor.setTuning(scaleText, keymapText, "fuzz.scl", "fuzz.kbm"), "");
        juce::MidiBuffer midi;
        // Each note starts at the sample offset equal to its number, all inside the 256-sample
        // block, and they span the lowest and highest keys.
        for (int note : { 0, 21, 60, 69, 108, 127 })
            midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), note);
        processor.processBlock(buffer, midi);
        juce::MidiBuffer offs;
        offs.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        processor.processBlock(buffer, offs);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
    }
    // Enough of both kinds to mean something.
    EXPECT_GT(accepted, 100);
    EXPECT_LT(accepted, 2900);
}
