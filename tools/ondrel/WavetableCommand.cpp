#include "WavetableCommand.h"

#include "CommandLine.h"

#include "script/ExpressionTable.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstring>

namespace
{
constexpr int kFileSampleRate = 44100; // nothing reads it: a frame is one cycle at any pitch

// After "<!>": the frame size and a flags word whose first character, 1 to 4, asks for
// interpolation between frames. The loader reads it within the first 160 bytes of the file and
// wants more than 22 characters after the ">".
const char* const kFrameMarker = "<!>2048 10000000 ondrel expression table";

struct WavetableCommand
{
    std::string expression;
    std::string outputPath;
    bool expressionGiven = false;
};

// Options are -o and --output; anything else that starts with "--" is a mistake, and the rest
// is the expression (which may well start with a minus sign).
WavetableCommand parseWavetable(const std::vector<std::string>& args)
{
    WavetableCommand command;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "-o" || arg == "--output")
        {
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            command.outputPath = args[++i];
        }
        else if (arg.rfind("--", 0) == 0)
            throw UsageError("unknown option '" + arg + "'");
        else if (command.expressionGiven)
            throw UsageError("wavetable takes one expression; quote it as one argument");
        else
        {
            command.expression = arg;
            command.expressionGiven = true;
        }
    }
    if (!command.expressionGiven)
        throw UsageError("wavetable needs an expression, e.g. ondrel wavetable \"sin(2*pi*w)\" -o sine.wav");
    if (command.outputPath.empty())
        throw UsageError("wavetable needs an output file: -o FILE.wav");
    return command;
}

juce::File outputFile(const std::string& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (file.isDirectory())
        throw CommandFailure("cannot write '" + path + "': it is a directory");
    if (!file.getParentDirectory().isDirectory())
        throw CommandFailure("cannot write '" + path + "': folder '" + file.getParentDirectory().getFullPathName().toStdString()
                             + "' does not exist");
    return file;
}

void writeChunkHeader(juce::OutputStream& out, const char* id, size_t size)
{
    out.write(id, 4);
    out.writeInt(static_cast<int>(size));
}

// RIFF WAVE: "fmt " (IEEE float, mono), the frame marker, "fact", "data". Little-endian.
juce::MemoryBlock wavetableWav(const std::vector<float>& samples)
{
    const size_t markerSize = std::strlen(kFrameMarker) + 1; // with its terminating zero
    const size_t markerPadded = markerSize + (markerSize & 1);
    const size_t dataSize = samples.size() * sizeof(float);
    const size_t riffSize = 4 + (8 + 16) + (8 + markerPadded) + (8 + 4) + (8 + dataSize);

    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    writeChunkHeader(out, "RIFF", riffSize);
    out.write("WAVE", 4);

    writeChunkHeader(out, "fmt ", 16);
    out.writeShort(3); // IEEE float
    out.writeShort(1); // mono
    out.writeInt(kFileSampleRate);
    out.writeInt(kFileSampleRate * 4);
    out.writeShort(4);
    out.writeShort(32);

    writeChunkHeader(out, "clm ", markerSize);
    out.write(kFrameMarker, markerSize);
    if (markerPadded != markerSize)
        out.writeByte(0);

    writeChunkHeader(out, "fact", 4);
    out.writeInt(static_cast<int>(samples.size()));

    writeChunkHeader(out, "data", dataSize);
    for (float sample : samples)
        out.writeFloat(sample);
    out.flush();
    return block;
}

// Written next to the target and moved over it only when complete.
void writeAtomically(const juce::File& file, const juce::MemoryBlock& contents)
{
    juce::TemporaryFile temporary(file);
    if (!temporary.getFile().replaceWithData(contents.getData(), contents.getSize()) || !temporary.overwriteTargetFileWithTemporary())
        throw CommandFailure("cannot write '" + file.getFullPathName().toStdString() + "'");
}
} // namespace

int runWavetable(const std::vector<std::string>& args)
{
    const auto command = parseWavetable(args);
    const auto file = outputFile(command.outputPath);

    const auto table = MirlScript::buildExpressionTable(command.expression);
    if (!table.error.empty())
        throw CommandFailure("bad expression: " + table.error);

    writeAtomically(file, wavetableWav(table.samples));
    std::printf("wrote %s: %d frames of %d samples, 32-bit float mono\n", command.outputPath.c_str(), MirlScript::kTableFrames,
                MirlScript::kFrameLength);
    if (table.completeFrames < MirlScript::kTableFrames)
        std::printf("more than %d samples were not a number: frames %d to %d are silent\n", MirlScript::kNanSamplesBeforeStop,
                    table.completeFrames + 1, MirlScript::kTableFrames);
    else if (table.nanSamples > 0)
        std::printf("%d samples were not a number and are silent\n", table.nanSamples);
    return 0;
}
