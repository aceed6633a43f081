// ondrel params: every parameter with what it is and what it takes.

#include "Commands.h"
#include "CommandLine.h"
#include "OptionTable.h"

#include "engine/ParameterInfo.h"
#include "engine/PluginProcessor.h"

#include <cstdio>
#include <iostream>

namespace
{
// Puts a backslash before every quote and backslash; nothing else is changed.
std::string jsonEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// What a reserved slot's user wants instead, where there is something.
std::string rangeOf(int index)
{
    std::string range = parameterRangeText(index);
    // Only these two indices get a pointer to the command-line option; every other index gets its
    // range text unchanged.
    if (index == params::filter_type)
        range += " (the filter model is --filter)";
    else if (index == params::volume)
        range += " (the output gain is --gain)";
    return range;
}

std::string jsonChoices(int index)
{
    std::string list;
    // Joins each escaped choice in quotes, separated by commas; no choices gives [].
    for (const auto& choice : parameterChoices(index))
        list += (list.empty() ? "\"" : ", \"") + jsonEscaped(choice) + "\"";
    return "[" + list + "]";
}
} // namespace

int runParams(const std::vector<std::string>& args)
{
    bool json = false;
    CommandSpec spec;
    spec.name = "params";
    spec.usage = "ondrel params [--json]";
    spec.about = "Lists every parameter: index, name (what --set and hosts call it), kind, value in the\n"
                 "default patch, the text a host shows, and its range in the editor's unit or its\n"
                 "choices. Reserved slots do nothing and hosts do not automate them.";
    // The only option is a switch, so its callback ignores the empty value.
    spec.options = { { "--json", "", "the same as a JSON array", [&](const std::string&) { json = true; } } };
    if (!parseArguments(spec, args))
    {
        std::cout << helpText(spec);
        return 0;
    }

    // A fresh processor holds the default patch, so every value and text listed below is the
    // default one.
    OndrelAudioProcessor processor;
    if (json)
        std::printf("[\n");
    for (int index = 0; index < kNumParameters; ++index)
    {
        const float value = processor.getParameter(index);
        const std::string name = processor.getParameterName(index).toStdString();
        const std::string text = processor.getParameterText(index).toStdString();
        const char* kind = parameterKindName(parameterKind(index));
        // %.9g prints enough digits to read back the same float. A comma follows every entry
        // except the last, which keeps the array valid JSON.
        if (json)
            std::printf("  {\"index\": %d, \"name\": \"%s\", \"kind\": \"%s\", \"automatable\": %s, \"value\": %.9g, \"text\": \"%s\", "
                        "\"choices\": %s, \"range\": \"%s\"}%s\n",
                        index, jsonEscaped(name).c_str(), kind, isAutomatableParameter(index) ? "true" : "false", static_cast<double>(value),
                        jsonEscaped(text).c_str(), jsonChoices(index).c_str(), jsonEscaped(rangeOf(index)).c_str(),
                        index + 1 < kNumParameters ? "," : "");
        else
            std::printf("%3d  %-22s %-10s %-10.6g %-16s %s\n", index, name.c_str(), kind, static_cast<double>(value), text.c_str(),
                        rangeOf(index).c_str());
    }
    if (json)
        std::printf("]\n");
    return 0;
}
