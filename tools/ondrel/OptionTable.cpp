/*
 * Parses a subcommand's arguments against its CommandSpec and formats its help from the same
 * table. parseArguments walks the arguments in order, passing each option's value to that option's
 * take callback and every other argument to positional, and throws UsageError at the first
 * mistake. helpText lays the options out in aligned columns under their group headings.
 */
#include "OptionTable.h"

#include "CommandLine.h"

#include <algorithm>
#include <set>

namespace
{
// Matches the full name, or the alias when one is set; the first matching row wins.
const Option* findOption(const CommandSpec& spec, const std::string& arg)
{
    for (const auto& option : spec.options)
        if (arg == option.name || (!option.alias.empty() && arg == option.alias))
            return &option;
    return nullptr;
}

// Beyond the short names in the table, only "--anything" is an option: "-x" or "-sin(w)" may
// well be an expression.
bool looksLikeOption(const std::string& arg)
{
    // rfind at position 0 tests whether the argument starts with "--".
    return arg.rfind("--", 0) == 0;
}

std::string optionColumn(const Option& option)
{
    std::string column = option.alias.empty() ? option.name : option.alias + ", " + option.name;
    if (!option.value.empty())
        column += " " + option.value;
    return column;
}
} // namespace

bool parseArguments(const CommandSpec& spec, const std::vector<std::string>& args)
{
    // Help is checked before any take callback runs, so --help or -h anywhere wins, even after an
    // unknown option.
    if (std::find_if(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }) != args.end())
        return false;

    std::set<std::string> given;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (const Option* option = findOption(spec, arg))
        {
            // given is keyed by the option's full name, so the alias and the full name count as
            // the same option.
            if (!option->repeatable && !given.insert(option->name).second)
                throw UsageError(option->name + " is given twice; it takes one value");
            if (option->value.empty())
            {
                option->take({});
                continue;
            }
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value: " + arg + " " + option->value);
            // The next argument is always taken as the value, even one that begins with '-', so
            // "--gain -6" works.
            option->take(args[++i]);
            continue;
        }
        if (looksLikeOption(arg))
            throw UsageError("unknown option '" + arg + "' for " + spec.name + "; see 'ondrel " + spec.name + " --help'");
        if (!spec.positional)
            throw UsageError("unexpected argument '" + arg + "'; usage: " + spec.usage);
        spec.positional(arg);
    }
    return true;
}

std::string helpText(const CommandSpec& spec)
{
    size_t width = 0;
    for (const auto& option : spec.options)
        width = std::max(width, optionColumn(option).size());
    // The column fits the widest option plus two spaces, capped at 28 characters.
    width = std::min<size_t>(width + 2, 28);

    std::string text = "usage: " + spec.usage + "\n";
    if (!spec.about.empty())
        text += "\n" + spec.about + "\n";
    // The starting value "\n" differs from the group of the first row, so a heading is always
    // printed first. An empty group is headed "options".
    std::string group = "\n";
    for (const auto& option : spec.options)
    {
        if (option.group != group)
        {
            group = option.group;
            text += "\n" + (group.empty() ? std::string("options") : group) + ":\n";
        }
        const std::string column = "  " + optionColumn(option);
        text += column;
        // Help text starts at column width + 2 (30 when the width is capped). A column of 30 or
        // more characters leaves no room for it, so the help goes on the next line, indented to
        // that column.
        if (column.size() + 1 > width + 2)
            text += "\n" + std::string(width + 2, ' ');
        else
            text += std::string(width + 2 - column.size(), ' ');
        text += option.help + "\n";
    }
    if (!spec.examples.empty())
        text += "\nexamples:\n" + spec.examples;
    return text;
}
