// ondrel wavetable: the table of an expression as a file the wavetable loader reads back, and
// the expression language on one screen.

#include "Commands.h"
#include "CommandLine.h"
#include "OptionTable.h"
#include "OutputFiles.h"

#include "script/ExpressionTable.h"
#include "script/FunctionLibrary.h"
#include "script/Variables.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace
{
constexpr int kFileSampleRate = 44100; // nothing reads it: a frame is one cycle at any pitch

// After "<!>": the frame size and a flags word whose first character, 1 to 4, asks for
// interpolation between frames. The loader reads it within the first 160 bytes of the file and
// wants more than 22 characters after the ">".
const char* const kFrameMarker = "<!>2048 10000000 ondrel expression table";

// Filled in by the option and positional callbacks that wavetableSpec installs, then read by
// runWavetable.
struct WavetableCommand
{
    std::string expression;
    std::string outputPath;
    // Kept apart from expression so that a second positional is rejected even when the first one
    // was an empty string.
    bool expressionGiven = false;
    bool listLanguage = false;
};

CommandSpec wavetableSpec(WavetableCommand& command)
{
    // The callbacks capture command by reference, so command has to outlive the spec that is
    // returned; runWavetable keeps both in one scope.
    CommandSpec spec;
    spec.name = "wavetable";
    spec.usage = "ondrel wavetable EXPRESSION -o OUT.wav | ondrel wavetable --functions";
    spec.about = "Writes the 256-frame table of a wavetable expression as a 32-bit float mono WAV: frame f\n"
                 "(z = f/255) is samples f*2048 to f*2048+2047, one cycle (w = 0..1). An expression that\n"
                 "does not parse or evaluate exits with status 1, says where, and writes nothing.";
    spec.options = {
        { "--output", "OUT.wav", "the table file to write", [&](const std::string& v) { command.outputPath = v; }, false, "-o" },
        { "--functions", "", "lists the language: variables, constants, functions, operators",
          [&](const std::string&) { command.listLanguage = true; } },
    };
    // Anything else is the expression, which may well start with a minus sign.
    spec.positional = [&](const std::string& argument) {
        if (command.expressionGiven)
            throw UsageError("wavetable takes one expression; quote it as one argument");
        command.expression = argument;
        command.expressionGiven = true;
    };
    spec.examples = "  ondrel wavetable \"sin(2*pi*w)*(1-z)+z*saw(w)\" -o fade.wav\n";
    return spec;
}

std::string variableMeaning(const std::string& name)
{
    if (name == "w")
        return "position in the cycle, 0..1";
    if (name == "x")
        return "2w - 1: position in the cycle, -1..1";
    if (name == "z")
        return "position in the table (frame f of 256 at f/255), 0..1";
    if (name == "y")
        return "2z - 1: position in the table, -1..1";
    // Any other name gets an empty meaning, so a variable with no line here is listed without a
    // description.
    return {};
}

std::string padded(const std::string& name)
{
    // Pads names to a 12-character column after two spaces, e.g. "sin" is followed by 9 spaces; a
    // name of 12 or more characters gets only one space.
    return "  " + name + std::string(name.size() < 12 ? 12 - name.size() : 1, ' ');
}

// The whole language on one screen.
std::string languageReference()
{
    std::string text = "An expression is a sum of parts separated by commas or new lines; a part starting with //\n"
                       "is a comment. Each value is clamped to -1..1; NaN is silence.\n\nvariables:\n";
    const MirlScript::Variables variables;
    for (const auto& [name, value] : variables.entries())
        text += padded(name) + variableMeaning(name) + "\n";
    text += "\nconstants:\n";
    for (const auto& [name, value] : MirlScript::knownConstans)
        text += padded(name) + juce::String(value, 15).toStdString() + "\n";
    text += "\nfunctions of one argument u, written name(u):\n";
    // knownFunctions and functionDescriptions are read with the same index, so both have to hold
    // kNumFunctions entries in the same order.
    for (int i = 0; i < MirlScript::kNumFunctions; ++i)
        text += padded(MirlScript::knownFunctions[static_cast<size_t>(i)]) + MirlScript::functionDescriptions[static_cast<size_t>(i)] + "\n";
    text += "\noperators: + - * / (a division by 0 gives 0) ^ (power) % (remainder of whole numbers)\n"
            "and parentheses, at most 64 levels deep.\n\nmacros, replaced by their text before reading:\n";
    for (const auto& [name, replacement] : MirlScript::macros)
        text += padded(name) + replacement + "\n";
    return text;
}

void writeChunkHeader(juce::OutputStream& out, const char* id, size_t size)
{
    out.write(id, 4);
    // The size is narrowed to int, and JUCE's OutputStream writes it little-endian as RIFF
    // expects.
    out.writeInt(static_cast<int>(size));
}

// RIFF WAVE: "fmt " (IEEE float, mono), the frame marker, "fact", "data". Little-endian.
juce::MemoryBlock wavetableWav(const std::vector<float>& samples)
{
    const size_t markerSize = std::strlen(kFrameMarker) + 1; // with its terminating zero
    // RIFF chunks start on even offsets, so an odd-sized marker gets a zero byte after it. The
    // chunk header still records the unpadded size.
    const size_t markerPadded = markerSize + (markerSize & 1);
    const size_t dataSize = samples.size() * sizeof(float);
    // The 4 bytes of "WAVE" plus each chunk's 8-byte header and its body. For 256 frames of 2048
    // samples the data alone is 2097152 bytes.
    const size_t riffSize = 4 + (8 + 16) + (8 + markerPadded) + (8 + 4) + (8 + dataSize);

    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    writeChunkHeader(out, "RIFF", riffSize);
    out.write("WAVE", 4);

    writeChunkHeader(out, "fmt ", 16);
    out.writeShort(3); // IEEE float
    out.writeShort(1); // mono
    out.writeInt(kFileSampleRate);
    // Byte rate and then block align: 4 bytes for each mono float sample.
    out.writeInt(kFileSampleRate * 4);
    out.writeShort(4);
    out.writeShort(32);

    writeChunkHeader(out, "clm ", markerSize);
    out.write(kFrameMarker, markerSize);
    if (markerPadded != markerSize)
        out.writeByte(0);

    writeChunkHeader(out, "fact", 4);
    // The sample count, which a WAV file in a non-PCM format such as IEEE float is expected to
    // carry.
    out.writeInt(static_cast<int>(samples.size()));

    writeChunkHeader(out, "data", dataSize);
    for (float sample : samples)
        out.writeFloat(sample);
    out.flush();
    return block;
}
} // namespace

int runWavetable(const std::vector<std::string>& args)
{
    WavetableCommand command;
    const CommandSpec spec = wavetableSpec(command);
    // A false return prints the option table's help and exits with status 0.
    if (!parseArguments(spec, args))
    {
        std::cout << helpText(spec);
        return 0;
    }
    // --functions takes priority, and any expression or output path given with it is ignored.
    if (command.listLanguage)
    {
        std::cout << languageReference();
        return 0;
    }
    if (!command.expressionGiven)
        throw UsageError("wavetable needs an expression, e.g. ondrel wavetable \"sin(2*pi*w)\" -o sine.wav");
    // Whitespace alone counts as empty.
    if (juce::String(command.expression).trim().isEmpty())
        throw UsageError("the expression is empty; e.g. ondrel wavetable \"sin(2*pi*w)\" -o sine.wav");
    if (command.outputPath.empty())
        throw UsageError("wavetable needs an output file: -o FILE.wav");
    // The output path is checked before the expression is evaluated.
    const auto file = checkedOutputFile(command.outputPath);

    // Only a problem that has a position is reported here, with its place marked. Any other
    // failure is left to buildExpressionTable and its error text.
    if (const auto problem = MirlScript::findExpressionProblem(command.expression); problem && problem->position)
        throw CommandFailure("bad expression: " + describeExpressionProblem(command.expression, *problem));
    const auto table = MirlScript::buildExpressionTable(command.expression);
    if (!table.error.empty())
        throw CommandFailure("bad expression: " + table.error);

    const auto wav = wavetableWav(table.samples);
    // Runs only after the table has been built, so a failing expression never writes the file.
    writeAtomically(file, wav.getData(), wav.getSize());
    std::printf("wrote %s: %d frames of %d samples, 32-bit float mono\n", command.outputPath.c_str(), MirlScript::kTableFrames,
                MirlScript::kFrameLength);
    // The frame range is numbered from 1 in this message: with 100 complete frames it names frames
    // 101 to 256.
    if (table.completeFrames < MirlScript::kTableFrames)
        std::printf("more than %d samples were not a number: frames %d to %d are silent\n", MirlScript::kNanSamplesBeforeStop,
                    table.completeFrames + 1, MirlScript::kTableFrames);
    else if (table.nanSamples > 0)
        std::printf("%d samples were not a number and are silent\n", table.nanSamples);
    return 0;
}
