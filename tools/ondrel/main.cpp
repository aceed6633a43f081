// ondrel: renders MIDI through the synthesiser exactly as a host would, writes and checks
// patches, lists parameters and writes wavetables. Each subcommand's options are a table in
// its own file (OptionTable.h), which both parses them and prints its --help.

#include "Commands.h"
#include "CommandLine.h"
#include "MeasureCommand.h"
#include "PresetCommand.h"

#include <juce_events/juce_events.h>

#include <iostream>

#ifndef ONDREL_VERSION
// Used when the build does not define the version.
#define ONDREL_VERSION "0.0.0"
#endif

const std::vector<CommandSummary>& commandSummaries()
{
    // Built once on first call. The order sets the order of the usage lines, and main's dispatch
    // searches it by name.
    static const std::vector<CommandSummary> commands {
        { "render", "render [FILE.mid] -o OUT [OPTIONS]   play MIDI (or a demo) into .wav .flac .ogg .aiff", runRender },
        { "patch", "patch save OUT [PATCH OPTIONS]       write a patch file\n"
                   "       ondrel patch check FILE                     say whether a patch file loads, and what it holds",
          runPatch },
        { "params", "params [--json]                      every parameter: name, kind, choices, range", runParams },
        { "wavetable", "wavetable EXPRESSION -o OUT.wav      write an expression's table (--functions: the language)", runWavetable },
        { "preset", "preset list [--json]                 every preset of the library, by the name --preset takes", runPreset },
        { "measure", "measure FILE.wav [--json]            peak, loudness (LUFS), brightness and DC of a sound file", runMeasure },
    };
    return commands;
}

namespace
{
std::string overview()
{
    std::string text = "usage:";
    for (const auto& command : commandSummaries())
        text += (text == "usage:" ? " ondrel " : "       ondrel ") + std::string(command.synopsis) + "\n";
    text += "       ondrel --version\n\n"
            "'ondrel COMMAND --help' describes a command and its options, e.g. 'ondrel render --help'.\n";
    return text;
}
} // namespace

int main(int argc, char** argv)
{
    // Sets up the JUCE runtime for the whole run and shuts it down when main returns.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::vector<std::string> args(argv + 1, argv + argc);

    try
    {
        if (args.empty())
            throw UsageError("no command given; run 'ondrel --help' for usage");
        const std::string command = args.front();
        // The subcommand receives only the arguments after its own name.
        args.erase(args.begin());

        if (command == "--help" || command == "-h" || command == "help")
        {
            std::cout << overview();
            return 0;
        }
        if (command == "--version")
        {
            std::cout << "ondrel " << ONDREL_VERSION << "\n";
            return 0;
        }
        for (const auto& known : commandSummaries())
            if (command == known.name)
                return known.run(args);
        throw UsageError("unknown command '" + command + "'; run 'ondrel --help' for usage");
    }
    catch (const UsageError& error)
    {
        std::cerr << "ondrel: " << error.what() << "\n";
        // Mistakes in the command line exit with 2, other failures with 1. This handler comes
        // first, so a UsageError is never caught as a general exception.
        return 2;
    }
    catch (const std::exception& error)
    {
        std::cerr << "ondrel: " << error.what() << "\n";
        return 1;
    }
}
