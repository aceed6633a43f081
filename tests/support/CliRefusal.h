#pragma once

#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <map>

// What the command line owes a user it refuses: a non-zero exit with the status named, the
// reason on standard error, and no output at all, partial or whole.
struct Refusal
{
    const char* arguments;
    int exitCode;
    const char* message; // part of what standard error says
    int lines = 1;       // standard error's lines
};

// The files and folders in the runner's scratch folder (but for what it captures itself), each
// with its size and the time it was last written.
inline std::map<juce::String, std::pair<juce::int64, juce::int64>> scratchContents(const CliRunner& cli)
{
    std::map<juce::String, std::pair<juce::int64, juce::int64>> entries;
    for (const auto& entry : juce::RangedDirectoryIterator(cli.folder, true, "*", juce::File::findFilesAndDirectories))
        if (const auto name = entry.getFile().getRelativePathFrom(cli.folder); name != "stdout.txt" && name != "stderr.txt")
            entries[name] = { entry.getFileSize(), entry.getModificationTime().toMilliseconds() };
    return entries;
}

inline ::testing::AssertionResult refuses(const CliRunner& cli, const Refusal& refusal, int timeLimitSeconds = 60)
{
    const auto before = scratchContents(cli);
    const auto result = cli.run(refusal.arguments, timeLimitSeconds);
    const auto said = juce::StringArray::fromLines(result.err.trimEnd());
    if (result.exitCode != refusal.exitCode || !result.err.contains(refusal.message) || said.size() != refusal.lines)
        return ::testing::AssertionFailure() << refusal.arguments << " exited with " << result.exitCode << " (expected " << refusal.exitCode << "), saying in "
                                             << said.size() << " lines (expected " << refusal.lines << "):\n" << result.err << "expected it to say: " << refusal.message;
    if (const auto after = scratchContents(cli); after != before)
    {
        auto failure = ::testing::AssertionFailure() << refusal.arguments << " changed the folder:";
        for (const auto& [name, written] : after)
            if (const auto was = before.find(name); was == before.end() || was->second != written)
                failure << " wrote " << name;
        for (const auto& [name, written] : before)
            if (after.count(name) == 0)
                failure << " removed " << name;
        return failure;
    }
    return ::testing::AssertionSuccess();
}
