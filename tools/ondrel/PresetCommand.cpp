/*
 * Lists the preset library and turns a --preset argument into a file path. Both paths go through
 * libraryFolder, which finds the presets folder beside the settings file and installs the factory
 * archive into it. They then use sortedLibrary, which orders the presets by their library names in
 * natural order. runPreset prints those names with their comments, as text or as JSON.
 * resolvePresetArgument prefers an existing file, then tries library names from the strictest
 * match to the loosest.
 */
#include "PresetCommand.h"

#include "CommandLine.h"

#include "persistence/PresetLibrary.h"
#include "persistence/PresetOrder.h"
#include "persistence/PropertyProxy.h"

#include "FactoryPresets.h"

#include <cstdio>

namespace
{
// The library beside the settings file, with the factory set installed into it.
juce::File libraryFolder()
{
    // An empty juce::File back from localPresetsFolder means the folder could not be had.
    const auto root = presets::localPresetsFolder(PropertyProxy::getSettingsFile().getParentDirectory());
    if (root == juce::File())
        throw CommandFailure("cannot create the presets folder beside " + PropertyProxy::getSettingsFile().getFullPathName().toStdString());
    const auto archive = ondrel::resources::factoryPresetArchive();
    // The factory archive is handed to the installer before anything is listed, so the factory
    // presets are among the results.
    presets::installFactoryPresetsOncePerProcess(root, archive.data, archive.size);
    return root;
}

// "factory/Motion/Glass Steps": the path below the library without the extension.
juce::String libraryName(const presets::PresetMetaData& preset, const juce::File& root)
{
    // Backslashes become '/', so names read the same on every platform. A preset directly in root
    // gives "." and therefore no folder part.
    const auto folder = juce::File(preset.path).getParentDirectory().getRelativePathFrom(root).replaceCharacter('\\', '/');
    return (folder == "." ? juce::String() : folder + "/") + preset.name;
}

std::vector<presets::PresetMetaData> sortedLibrary(const juce::File& root)
{
    auto list = presets::listPresets(root);
    // compareNatural puts "Pad 2" before "Pad 10", and stable_sort keeps the listing order for
    // equal names.
    std::stable_sort(list.begin(), list.end(), [&](const presets::PresetMetaData& a, const presets::PresetMetaData& b) {
        return libraryName(a, root).compareNatural(libraryName(b, root)) < 0;
    });
    return list;
}

std::string jsonText(const juce::String& text)
{
    // Converting a string var gives a quoted, escaped JSON string, and true keeps it on one line.
    return juce::JSON::toString(juce::var(text), true).toStdString();
}
} // namespace

int runPreset(const std::vector<std::string>& args)
{
    if (args.empty() || args[0] != "list")
        throw UsageError("preset needs 'list'; run 'ondrel --help' for usage");
    bool json = false;
    // Only --json may follow list; giving it more than once changes nothing.
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] != "--json")
            throw UsageError("unknown option '" + args[i] + "' for preset list");
        json = true;
    }
    const auto root = libraryFolder();
    const auto list = sortedLibrary(root);
    if (json)
        std::printf("[\n");
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& preset = list[i];
        if (json)
        {
            // Every element but the last gets a trailing comma, so the printed array is valid
            // JSON.
            std::printf("  {\"name\": %s, \"folder\": %s, \"path\": %s, \"comments\": %s}%s\n", jsonText(libraryName(preset, root)).c_str(),
                        jsonText(preset.getFolder()).c_str(), jsonText(preset.path).c_str(), jsonText(preset.comments).c_str(),
                        i + 1 < list.size() ? "," : "");
            continue;
        }
        std::printf("%s\n", libraryName(preset, root).toRawUTF8());
        // trimEnd drops trailing blank lines, and each remaining comment line is indented by four
        // spaces.
        for (const auto& line : juce::StringArray::fromLines(preset.comments.trimEnd()))
            std::printf("    %s\n", line.toRawUTF8());
    }
    if (json)
        std::printf("]\n");
    return 0;
}

std::string resolvePresetArgument(const std::string& nameOrPath)
{
    const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(nameOrPath));
    // Anything at that path is the user's file: the patch reader says why it cannot be read.
    if (asFile.exists())
        return nameOrPath;

    // "factory\Round Sub\" becomes "factory/Round Sub", the form libraryName produces.
    const juce::String wanted = juce::String(nameOrPath).replaceCharacter('\\', '/').trimCharactersAtEnd("/");
    const auto root = libraryFolder();
    const auto list = sortedLibrary(root);
    std::vector<const presets::PresetMetaData*> matches;
    // collect appends every preset that passes the test to the shared matches and reports whether
    // any did.
    const auto collect = [&](auto&& matchesPreset) {
        for (const auto& preset : list)
            if (matchesPreset(preset))
                matches.push_back(&preset);
        return !matches.empty();
    };
    // The tests run until the first finds anything: exact library name, then folder and name, then
    // library name in any case, then bare name in any case. Two presets sharing a bare name both
    // match that last test.
    collect([&](const presets::PresetMetaData& p) { return libraryName(p, root) == wanted; })
        || collect([&](const presets::PresetMetaData& p) { return p.getFolder() + "/" + p.name == wanted; })
        || collect([&](const presets::PresetMetaData& p) { return libraryName(p, root).equalsIgnoreCase(wanted); })
        || collect([&](const presets::PresetMetaData& p) { return p.name.equalsIgnoreCase(wanted); });
    if (matches.empty())
        throw CommandFailure("cannot read patch file '" + nameOrPath + "': no such file, and no preset of the library has that name (see 'ondrel preset list')");
    if (matches.size() > 1)
    {
        std::string names;
        for (const auto* preset : matches)
            names += (names.empty() ? "" : ", ") + libraryName(*preset, root).toStdString();
        throw UsageError("'" + nameOrPath + "' names several presets: " + names + "; give one of them");
    }
    // Exactly one match is left here, and its full path is returned.
    return matches.front()->path.toStdString();
}
