#pragma once

#include <string>
#include <vector>

// The subcommands. Each reads its arguments (without the subcommand's name), prints its own
// help for --help, and returns the exit status; mistakes are thrown (CommandLine.h).
int runRender(const std::vector<std::string>& args);
int runPatch(const std::vector<std::string>& args);
int runParams(const std::vector<std::string>& args);
int runWavetable(const std::vector<std::string>& args);

// One line per subcommand, for 'ondrel --help'.
struct CommandSummary
{
    const char* name;
    const char* synopsis;
    int (*run)(const std::vector<std::string>& args);
};
const std::vector<CommandSummary>& commandSummaries();
