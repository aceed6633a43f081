/*
 * Tests the presets library against a temporary folder that each test creates and deletes. The
 * tests cover listing preset files, deriving names and folders from paths, reading and rewriting
 * comments in preset documents, and giving a save dialog's answer the extension. They also cover
 * unpacking the built-in factory preset archive, once per call and once per process. Preset
 * documents are made with patch::writePatch, so the comments the library reads go through the same
 * Base64 form as saved patches.
 */
#include "persistence/PatchDocument.h"
#include "persistence/PresetLibrary.h"

#include "FactoryPresets.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace
{
// A presets folder of the test's own, removed afterwards.
class PresetLibrary : public ::testing::Test
{
protected:
    // The folder is made here and removed with all its contents by the destructor, so each test
    // starts from an empty directory.
    PresetLibrary() { root.createDirectory(); }
    ~PresetLibrary() override { root.deleteRecursively(); }

    // Creates the parent folder first if needed, then writes the text; the file is returned so
    // that tests can read or change it.
    juce::File write(const juce::String& relativePath, const juce::String& text)
    {
        const auto file = root.getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text, false, false, nullptr);
        return file;
    }

    // A preset document with these comments, as the plug-in writes it.
    static juce::String document(const juce::String& comments)
    {
        // A default patch apart from its comments, so the file is exactly what the writer produces
        // for that text.
        patch::Patch p;
        p.comments = comments;
        return patch::writePatch(p);
    }

    // Keys are folder/name, where folder is the preset's enclosing directory. A set merges
    // duplicates, which is why one test also checks the list's size.
    std::set<juce::String> listedNames() const
    {
        std::set<juce::String> names;
        for (const auto& preset : presets::listPresets(root))
            names.insert(preset.getFolder() + "/" + preset.name);
        return names;
    }

    // Counts only the archive entries that end in the preset extension, giving the number of
    // presets an install on an empty folder should write.
    static int archivedPresets()
    {
        const auto archive = ondrel::resources::factoryPresetArchive();
        // The stream reads the embedded bytes without copying them, and the ZipFile deletes the
        // stream when it is destroyed.
        juce::ZipFile zip(new juce::MemoryInputStream(archive.data, archive.size, false), true);
        int count = 0;
        for (int i = 0; i < zip.getNumEntries(); ++i)
            if (zip.getEntry(i)->filename.endsWith(presets::extension))
                ++count;
        return count;
    }

    const juce::File root = juce::File::createTempFile("ondrel-presets");
};
} // namespace

TEST_F(PresetLibrary, NamesAreCutAtTheFirstExtensionWhateverItsCase)
{
    // A name is cut at the first extension match, whatever its case: a.ONDRELPRESET.ondrelpreset
    // keeps only a, and a bare extension gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        { "a.ONDRELPRESET.ondrelpreset", "a" },
        { "Warm Pad.ondrelpreset", "Warm Pad" },
        { "x.OndrelPreset", "x" },
        { "no extension", "no extension" },
        { ".ondrelpreset", "" },
    };
    for (const auto& [file, name] : cases)
        EXPECT_EQ(presets::nameFromFileName(file), name) << file;
}

TEST_F(PresetLibrary, TheFolderIsTheOneThatHoldsTheFile)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/home/u/.config/Ondrel/localpresets/factory/Bass.ondrelpreset", "factory" },
        { "/home/u/.config/Ondrel/localpresets/factory/Motion/Steps.ondrelpreset", "Motion" },
        { "/home/u/.config/Ondrel/localpresets/user/Mine.ondrelpreset", "user" },
    };
    // Only the immediate parent counts, so the Steps preset inside factory/Motion reports Motion.
    for (const auto& [path, folder] : cases)
        EXPECT_EQ((presets::PresetMetaData { path, "", "" }.getFolder()), folder) << path;
}

TEST_F(PresetLibrary, ListsReadablePresetFilesOnlyAndNeverWaitsForAPipe)
{
    write("factory/One.ondrelpreset", document("first"));
    write("user/a.ONDRELPRESET.ondrelpreset", document("second"));
    write("elsewhere/deep/Three.ondrelpreset", document(""));
    write("user/notes.txt", "not a preset");
    // nameFromFileName ignores case, but listing takes only the lower-case extension, so
    // Upper.ONDRELPRESET is left out along with notes.txt.
    write("user/Upper.ONDRELPRESET", document("only the lower-case extension is listed"));
    // A folder with the extension, a pipe that would block whoever opened it, a file larger
    // than any patch: none is a preset.
    root.getChildFile("user/folder.ondrelpreset").createDirectory();
    // mkfifo is POSIX. Opening a FIFO for reading waits for a writer, so a lister that opened it
    // would hang.
    ASSERT_EQ(mkfifo(root.getChildFile("user/pipe.ondrelpreset").getFullPathName().toRawUTF8(), 0600), 0);
    // maxDocumentBytes + 10 bytes of 'a', just over the document limit.
    juce::MemoryBlock huge(patch::maxDocumentBytes + 10, true);
    huge.fillWith('a');
    root.getChildFile("user/Huge.ondrelpreset").replaceWithData(huge.getData(), huge.getSize());
    // A link back up the tree is not walked round and round.
    ASSERT_TRUE(root.createSymbolicLink(root.getChildFile("elsewhere/loop"), true));

    const auto names = listedNames();
    // The file in elsewhere/deep is listed under deep, its direct parent.
    EXPECT_EQ(names, (std::set<juce::String> { "factory/One", "user/a", "deep/Three" }));
    // The set above would merge duplicates, so this count checks that the loop link did not list
    // any file twice.
    EXPECT_EQ(presets::listPresets(root).size(), 3u);
    for (const auto& preset : presets::listPresets(root))
    {
        if (preset.name == "One")
        {
            // Comments are read from each document while listing.
            EXPECT_EQ(preset.comments, "first");
        }
    }
}

TEST_F(PresetLibrary, ALocalPresetsFolderIsCreatedBesideTheSettingsOrNotAtAll)
{
    const auto created = presets::localPresetsFolder(root);
    // The folder is root/localpresets, created on the spot.
    EXPECT_EQ(created, root.getChildFile("localpresets"));
    EXPECT_TRUE(created.isDirectory());
    // A file where the folder should be: there is no folder, and nothing is listed.
    const auto blocked = root.getChildFile("blocked");
    blocked.createDirectory();
    blocked.getChildFile("localpresets").replaceWithText("in the way");
    // When a plain file already holds that name, an empty juce::File comes back, and listing an
    // empty juce::File gives no presets.
    EXPECT_EQ(presets::localPresetsFolder(blocked), juce::File());
    EXPECT_TRUE(presets::listPresets(juce::File()).empty());
}

TEST_F(PresetLibrary, CommentsAreReadAsTheBrowserShowsThem)
{
    struct Case
    {
        const char* what;
        juce::String text;
        juce::String comments;
    };
    // Faulty Base64 gives the part that decoded before the fault. A byte above 127 anywhere in the
    // file, a text that is not XML, or a DOCTYPE gives empty comments even when the comments
    // attribute decodes.
    const Case cases[] = {
        { "plain", document("Round bass.\nMod wheel: filter."), "Round bass.\nMod wheel: filter." },
        { "beyond ASCII, in Base64", document(juce::String::fromUTF8("f\xc3\xbcr alle")), juce::String::fromUTF8("f\xc3\xbcr alle") },
        { "without the attribute", "<Ondrel data_version=\"1\"/>", "" },
        // "Um91bmQh" is "Round!"; the rest is not Base64.
        { "faulty Base64 shows what decoded", "<Ondrel comments=\"Um91bmQh*!!\"/>", "Round!" },
        { "a byte above 127", juce::String::fromUTF8("<Ondrel comments=\"Um91bmQ=\" x=\"\xc3\xbc\"/>"), "" },
        { "not XML", "Round, but no document", "" },
        { "declares entities", "<!DOCTYPE a [<!ENTITY b \"c\">]><Ondrel comments=\"Um91bmQ=\"/>", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case overwrites the same file.
        const auto file = write("user/c.ondrelpreset", c.text);
        EXPECT_EQ(presets::readComments(file), c.comments);
    }
    // A file that does not exist reads as empty comments.
    EXPECT_EQ(presets::readComments(root.getChildFile("user/missing.ondrelpreset")), "");
}

TEST_F(PresetLibrary, WritingCommentsKeepsTheRestOfTheDocument)
{
    patch::Patch p;
    p.comments = "old";
    p.filterType = 4;
    p.noteMode = 2;
    const auto file = write("user/p.ondrelpreset", patch::writePatch(p));

    const auto comments = juce::String::fromUTF8("new line\nand \xe2\x82\xac");
    // After a successful rewrite, the file must equal writePatch of the same patch with the new
    // comments, and it must be pure ASCII.
    ASSERT_TRUE(presets::writeComments(file, comments));
    EXPECT_EQ(presets::readComments(file), comments);
    p.comments = comments;
    EXPECT_EQ(file.loadFileAsString(), patch::writePatch(p)) << "only the comments change, and the document stays in its form";
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        ASSERT_LT(static_cast<unsigned char>(bytes[i]), 128) << "a written preset is pure ASCII";
    // No .partial file is left beside the preset once the write is done.
    EXPECT_FALSE(root.getChildFile("user/.p.ondrelpreset.partial").exists());

    // Files it cannot read or parse are left as they are.
    const auto broken = write("user/broken.ondrelpreset", "no document at all");
    // Content that does not parse makes the call fail and leaves the bytes untouched; a file that
    // does not exist is not created.
    EXPECT_FALSE(presets::writeComments(broken, "x"));
    EXPECT_EQ(broken.loadFileAsString(), "no document at all");
    EXPECT_FALSE(presets::writeComments(root.getChildFile("user/missing.ondrelpreset"), "x"));
    EXPECT_FALSE(root.getChildFile("user/missing.ondrelpreset").exists());
}

TEST_F(PresetLibrary, ASaveDialogsAnswerGetsTheExtensionOnce)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Lead", "Lead.ondrelpreset" },
        { "Lead.ondrelpreset", "Lead.ondrelpreset" },
        { "Lead.ONDRELPRESET", "Lead.ONDRELPRESET" },
        { "v1.2", "v1.2.ondrelpreset" },
    };
    // The extension is appended unless the name already ends in it, in any case: v1.2 gains it
    // because .2 is not the preset extension.
    for (const auto& [chosen, saved] : cases)
        EXPECT_EQ(presets::withPresetExtension(root.getChildFile(chosen)), root.getChildFile(saved)) << chosen;
}

TEST_F(PresetLibrary, FactoryPresetsComeBackWhenMissingButNeverOverwriteTheUsers)
{
    const auto archive = ondrel::resources::factoryPresetArchive();
    const int total = archivedPresets();
    // On an empty folder the return value is the number of files written: every preset in the
    // archive, all placed under factory.
    ASSERT_EQ(presets::installFactoryPresets(root, archive.data, archive.size), total);
    auto factory = presets::listPresets(root);
    ASSERT_EQ(static_cast<int>(factory.size()), total);
    for (const auto& preset : factory)
        EXPECT_TRUE(juce::File(preset.path).isAChildOf(root.getChildFile("factory"))) << preset.path;

    const juce::File changed(factory[0].path), deleted(factory[1].path);
    changed.replaceWithText(document("changed by the user"));
    ASSERT_TRUE(deleted.deleteFile());
    // After one preset is edited and one deleted, only the deleted one is written back (a count of
    // 1), and the edit stays. Bytes that are not a zip give -1.
    EXPECT_EQ(presets::installFactoryPresets(root, archive.data, archive.size), 1);
    EXPECT_TRUE(deleted.existsAsFile());
    EXPECT_EQ(presets::readComments(changed), "changed by the user");

    EXPECT_EQ(presets::installFactoryPresets(root, "not a zip", 9), -1);
}

TEST_F(PresetLibrary, FactoryPresetsAreInstalledOncePerProcessAndFolder)
{
    const auto archive = ondrel::resources::factoryPresetArchive();
    // The first call for this folder in the process installs the presets and returns true.
    EXPECT_TRUE(presets::installFactoryPresetsOncePerProcess(root, archive.data, archive.size));
    const auto list = presets::listPresets(root);
    ASSERT_FALSE(list.empty());
    const juce::File deleted(list[0].path);
    ASSERT_TRUE(deleted.deleteFile());
    // A second call with the same folder returns false and writes nothing, so the deleted preset
    // stays gone.
    EXPECT_FALSE(presets::installFactoryPresetsOncePerProcess(root, archive.data, archive.size));
    EXPECT_FALSE(deleted.exists()) << "a deleted factory preset comes back only in a new process";
}
