#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/wait.h>

// Runs the built ondrel program in a scratch folder of its own, capturing what it prints.
struct CliRun
{
    int exitCode;
    juce::String out;
    juce::String err;
};

class CliRunner
{
public:
    explicit CliRunner(const juce::String& prefix) : folder(juce::File::createTempFile(prefix)) { folder.createDirectory(); }
    ~CliRunner() { folder.deleteRecursively(); }
    CliRunner(const CliRunner&) = delete;
    CliRunner& operator=(const CliRunner&) = delete;

    // With a time limit, a run that takes longer is stopped and exits with status 124.
    CliRun run(const juce::String& arguments, int timeLimitSeconds = 0) const
    {
        const auto out = folder.getChildFile("stdout.txt");
        const auto err = folder.getChildFile("stderr.txt");
        const juce::String limit = timeLimitSeconds > 0 ? "timeout -k 5 " + juce::String(timeLimitSeconds) + " " : juce::String();
        const juce::String command = "cd '" + folder.getFullPathName() + "' && " + limit + "'" + ONDREL_CLI_PATH + "' " + arguments
                                     + " > '" + out.getFullPathName() + "' 2> '" + err.getFullPathName() + "'";
        const int status = std::system(command.toRawUTF8());
        return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, out.loadFileAsString(), err.loadFileAsString() };
    }

    const juce::File folder;
};
