/*
 * Runs the built program's preset command line through CliRunner and checks listing, unpacking of
 * the factory set, restoring of deleted factory presets, and how render resolves --preset. The
 * PresetCli fixture points XDG_CONFIG_HOME at a fresh temporary folder in its constructor, then
 * restores the old value and removes that folder in its destructor. This means library() resolves
 * inside that folder. listedNames reduces "preset list" output to its names, and the tests use
 * them both to count the factory set and to choose presets to render. Refusals are checked through
 * refuses with an expected exit code and message.
 */
#include "persistence/PresetLibrary.h"

#include "support/CliRefusal.h"
#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Each test runs the program with a configuration folder of its own, so the library starts
// empty and the factory set is unpacked into it by the first command.
class PresetCli : public ::testing::Test
{
protected:
    PresetCli()
    {
        // getenv gives null when the variable is unset, and that case is kept as empty text.
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        savedConfiguration = previous != nullptr ? previous : "";
        // The temporary name is turned into a directory before any command runs, because the
        // program unpacks its library below it.
        configuration.createDirectory();
        // The final 1 overwrites any value already set. Every process that cli starts afterwards
        // sees this folder.
        setenv("XDG_CONFIG_HOME", configuration.getFullPathName().toRawUTF8(), 1);
    }
    ~PresetCli() override
    {
        setenv("XDG_CONFIG_HOME", savedConfiguration.c_str(), 1);
        // Removing the whole tree also discards the unpacked library, so the next test starts
        // empty again.
        configuration.deleteRecursively();
    }

    // The library lives at this fixed relative path below the configuration folder.
    juce::File library() const { return configuration.getChildFile("Ondrel/localpresets"); }
    CliRun run(const juce::String& arguments) { return cli.run(arguments); }

    std::string savedConfiguration;
    // Members are initialised in declaration order, so the temporary name exists before the
    // constructor body creates the directory.
    const juce::File configuration = juce::File::createTempFile("ondrel-cli-config");
    CliRunner cli { "ondrel-preset-cli" };
};

// The names "preset list" prints: its lines that are not indented.
juce::StringArray listedNames(const juce::String& output)
{
    juce::StringArray names;
    // trimEnd drops the trailing newline, so the output "factory/A\n    note\n" yields just
    // "factory/A".
    for (const auto& line : juce::StringArray::fromLines(output.trimEnd()))
        if (line.isNotEmpty() && !line.startsWithChar(' '))
            names.add(line);
    return names;
}
} // namespace

TEST_F(PresetCli, TheFirstListingUnpacksAndListsTheWholeFactorySet)
{
    // Checking that the library is absent first shows that it is the listing itself that does the
    // unpacking.
    ASSERT_FALSE(library().exists());
    const auto result = run("preset list");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto names = listedNames(result.out);
    int top = 0, nested = 0;
    juce::StringArray subfolders;
    for (const auto& name : names)
    {
        ASSERT_TRUE(name.startsWith("factory/")) << name;
        const auto rest = name.fromFirstOccurrenceOf("factory/", false, false);
        // For example, "factory/Pads/Warm" counts as nested under "Pads", while "factory/Warm"
        // counts as top-level.
        if (rest.containsChar('/'))
        {
            ++nested;
            subfolders.addIfNotAlreadyThere(rest.upToFirstOccurrenceOf("/", false, false));
        }
        else
            ++top;
    }
    EXPECT_EQ(top, 30);
    EXPECT_EQ(nested, 40);
    // All 40 nested presets must share one subfolder.
    EXPECT_EQ(subfolders.size(), 1) << subfolders.joinIntoString(", ");
    // Every preset is followed by its comments, indented.
    EXPECT_TRUE(result.out.contains("\n    ")) << result.out;

    const auto json = run("preset list --json");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto parsed = juce::JSON::parse(json.out);
    ASSERT_TRUE(parsed.isArray());
    // The JSON form must list the same number of presets as the text form, and begin with the same
    // name.
    ASSERT_EQ(parsed.size(), names.size());
    EXPECT_EQ(parsed[0]["name"].toString(), names[0]);
    EXPECT_TRUE(parsed[0]["comments"].toString().isNotEmpty());
}

TEST_F(PresetCli, ADeletedFactoryPresetComesBackInTheNextProcess)
{
    ASSERT_EQ(run("preset list").exitCode, 0);
    // The search is recursive, so it finds presets in subfolders as well.
    const auto files = library().findChildFiles(juce::File::findFiles, true, presets::wildcard);
    ASSERT_FALSE(files.isEmpty());
    const auto deleted = files[0];
    ASSERT_TRUE(deleted.deleteFile());
    const auto changed = files[1];
    // The first file is deleted and the second is overwritten with user text, so both cases are
    // checked in a single later run.
    ASSERT_TRUE(changed.replaceWithText("<Ondrel comments=\"Y2hhbmdlZA==\"/>"));

    // A second process must put back the deleted file but leave the overwritten one unchanged.
    ASSERT_EQ(run("preset list").exitCode, 0);
    EXPECT_TRUE(deleted.existsAsFile());
    EXPECT_EQ(changed.loadFileAsString(), "<Ondrel comments=\"Y2hhbmdlZA==\"/>") << "a changed factory preset stays as the user left it";
}

TEST_F(PresetCli, RenderFindsALibraryPresetByItsNameOrItsFile)
{
    const auto names = listedNames(run("preset list").out);
    ASSERT_GE(names.size(), 2);
    // The names are paths below the library without the extension.
    const auto name = names[0];
    // For example, the name "factory/X" maps to library/factory/X followed by presets::extension.
    const auto path = library().getFullPathName() + "/" + name + presets::extension;
    ASSERT_TRUE(juce::File(path).existsAsFile()) << path;

    ASSERT_EQ(run("render --tail 0.5 -o by-name.wav --preset \"" + name + "\"").exitCode, 0);
    ASSERT_EQ(run("render --tail 0.5 -o by-file.wav --preset \"" + path + "\"").exitCode, 0);
    const auto bytes = [&](const char* wav) {
        juce::MemoryBlock block;
        cli.folder.getChildFile(wav).loadFileAsData(block);
        return block;
    };
    // More than 1000 bytes shows that audio was rendered, not just a header.
    EXPECT_GT(bytes("by-name.wav").getSize(), 1000u);
    // Lookup by name and lookup by full path must produce byte-identical renders.
    EXPECT_EQ(bytes("by-name.wav"), bytes("by-file.wav"));

    // By its name alone, whatever the case, when no other preset has it.
    const auto bare = name.fromLastOccurrenceOf("/", false, false);
    // Lowercasing the last path segment checks that the lookup ignores case.
    ASSERT_EQ(run("render --tail 0.5 -o bare.wav --preset \"" + bare.toLowerCase() + "\"").exitCode, 0);
    EXPECT_EQ(bytes("bare.wav"), bytes("by-file.wav"));
}

TEST_F(PresetCli, NamesThatFitNoneOrSeveralPresetsAreRefused)
{
    ASSERT_EQ(run("preset list").exitCode, 0);
    // Two user presets of the same name in different folders.
    library().getChildFile("user").createDirectory();
    library().getChildFile("other").createDirectory();
    for (const char* folder : { "user", "other" })
        ASSERT_TRUE(juce::File(library().getChildFile(juce::String(folder) + "/Twin.ondrelpreset"))
                        .replaceWithText(juce::File(ONDREL_SOURCE_DIR "/resources/DefaultPatch.ondrelpreset").loadFileAsString()));

    // Each entry holds the command, its exit code and the expected message. Here an unknown name
    // exits 1, while ambiguity and usage errors exit 2.
    const Refusal refusals[] = {
        { "render -o x.wav --preset \"No Such Preset\"", 1, "no preset of the library has that name" },
        { "render -o x.wav --preset Twin", 2, "'Twin' names several presets: other/Twin, user/Twin" },
        { "preset", 2, "preset needs 'list'" },
        { "preset list --all", 2, "unknown option '--all' for preset list" },
    };
    for (const auto& refusal : refusals)
        EXPECT_TRUE(refuses(cli, refusal));
    // Giving the folder as well picks one Twin out of the two.
    ASSERT_EQ(run("render --tail 0.2 -o twin.wav --preset user/Twin").exitCode, 0);
}
