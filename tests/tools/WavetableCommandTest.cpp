/*
 * Runs the built program's wavetable command and checks the WAV it writes. The file must be mono
 * 32-bit float and hold kTableFrames × kFrameLength samples that match buildExpressionTable bit
 * for bit. It must also carry a frame marker that readFrameMarker locates by the rule in its
 * comment. Further tests cover expressions that begin with a sign, the report of silent frames,
 * and the help text.
 */
#include "script/ExpressionTable.h"
#include "script/FactoryExpressions.h"
#include "support/CliRunner.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// Runs the built ondrel program in a scratch folder.
class WavetableCli : public ::testing::Test
{
protected:
    CliRunner cli { "ondrel-wavetable-cli" };
    const juce::File& folder = cli.folder;

    CliRun run(const juce::String& arguments) { return cli.run(arguments); }
};

// The loader's reading of the frame marker: within the first 160 bytes a "<", later a "!", then
// a ">"; the text after it up to a zero byte, longer than 22 characters, holds the frame size and
// an eight-character flags word whose first character 1..4 turns frame interpolation on.
struct FrameMarker
{
    bool found = false;
    juce::String frameSize;
    juce::String flags;
};

FrameMarker readFrameMarker(const juce::MemoryBlock& bytes)
{
    FrameMarker marker;
    const auto* data = static_cast<const char*>(bytes.getData());
    // Only the first 160 bytes are searched, or fewer when the file is shorter.
    const int head = static_cast<int>(std::min<size_t>(160, bytes.getSize()));
    const std::string first(data, static_cast<size_t>(head));
    const auto open = first.find('<');
    // npos carries forward through the chain, so a missing "<" or "!" leaves close at npos as
    // well.
    const auto bang = open == std::string::npos ? open : first.find('!', open + 1);
    const auto close = bang == std::string::npos ? bang : first.find('>', bang + 1);
    if (close == std::string::npos)
        return marker;
    // The text runs from just after ">" up to the first zero byte and is read as UTF-8.
    const juce::String text(juce::CharPointer_UTF8(data + close + 1));
    if (text.length() <= 22)
        return marker;
    marker.found = true;
    marker.frameSize = text.upToFirstOccurrenceOf(" ", false, false);
    // For example, text beginning "2048 ABCDEFGH more" gives the frame size "2048" and the flags
    // "ABCDEFGH".
    marker.flags = text.fromFirstOccurrenceOf(" ", false, false).upToFirstOccurrenceOf(" ", false, false);
    return marker;
}
} // namespace

TEST_F(WavetableCli, WritesTheExpressionsFramesAsFloatWithTheFrameMarker)
{
    // The factory expression is dereferenced without a check, so "init" must exist.
    const std::string expression = *MirlScript::factoryExpression("init");
    const auto result = run("wavetable '" + juce::String(expression) + "' -o init.wav");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.out.contains("init.wav")) << result.out;

    const auto file = folder.getChildFile("init.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 1u);
    EXPECT_EQ(reader->bitsPerSample, 32u);
    EXPECT_TRUE(reader->usesFloatingPointData);
    ASSERT_EQ(reader->lengthInSamples, MirlScript::kTableFrames * MirlScript::kFrameLength);

    juce::AudioBuffer<float> audio(1, static_cast<int>(reader->lengthInSamples));
    // Passing false for the right channel reads only the single mono channel.
    ASSERT_TRUE(reader->read(&audio, 0, audio.getNumSamples(), 0, true, false));
    const auto table = MirlScript::buildExpressionTable(expression);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        ASSERT_EQ(audio.getSample(0, i), table.samples[static_cast<size_t>(i)]) << "sample " << i; // bit for bit, frame after frame

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto marker = readFrameMarker(bytes);
    ASSERT_TRUE(marker.found);
    EXPECT_EQ(marker.frameSize, "2048");
    EXPECT_EQ(marker.flags.length(), 8);
    // The first flag character must fall in 1..4, which the marker rule says turns frame
    // interpolation on.
    EXPECT_TRUE(juce::String("1234").containsChar(marker.flags[0])) << marker.flags;
}

TEST_F(WavetableCli, AcceptsExpressionsThatStartWithASignAndReportsSilencedFrames)
{
    const auto negative = run("wavetable '-x' -o negative.wav");
    ASSERT_EQ(negative.exitCode, 0) << negative.err;
    EXPECT_TRUE(folder.getChildFile("negative.wav").existsAsFile());

    const auto stopped = run("wavetable 'sqrt(x)' -o root.wav");
    ASSERT_EQ(stopped.exitCode, 0) << stopped.err;
    // The run still succeeds, but the output must report the silent frame range.
    EXPECT_TRUE(stopped.out.contains("frames 3 to 256 are silent")) << stopped.out;
}

TEST_F(WavetableCli, HelpDescribesTheCommand)
{
    const auto help = run("--help");
    EXPECT_TRUE(help.out.contains("ondrel wavetable EXPRESSION -o OUT.wav")) << help.out;
}
