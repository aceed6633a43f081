#pragma once

#include <functional>
#include <string>
#include <vector>

// A subcommand's options as one table: each row names an option, the value it takes and one
// line of help, and says what it does with the value. The parser and the subcommand's --help
// both read the table, so an option is added, documented and parsed in one place.
struct Option
{
    std::string name;        // "--gain"
    std::string value;       // what the value is called in the help, "DB"; empty for a switch
    std::string help;        // one line
    std::function<void(const std::string& value)> take; // a switch gets an empty value
    bool repeatable = false; // otherwise a second use is refused
    std::string alias = {};  // "-o"
    std::string group = {};  // a heading in the help; rows of one group stand together
};

struct CommandSpec
{
    std::string name;                     // "render", "patch save"
    std::string usage;                    // "ondrel render [FILE.mid] -o OUT [OPTIONS]"
    std::string about;                    // what the command does, a few lines
    std::vector<Option> options;
    // Takes each argument that is not an option, in order; throws UsageError when it has no
    // place for it. Null: the command takes none.
    std::function<void(const std::string& argument)> positional;
    std::string examples;                 // a few lines, shown last
};

// Reads args by the table. Returns false when they ask for the command's help (--help or -h
// anywhere), which the caller then prints. Throws UsageError for an unknown option, a missing
// value, an option repeated that may be given once, or an argument without a place.
bool parseArguments(const CommandSpec& spec, const std::vector<std::string>& args);

// Usage line, description, the options table grouped under their headings, the examples.
std::string helpText(const CommandSpec& spec);
