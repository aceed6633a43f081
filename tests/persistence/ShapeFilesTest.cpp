/*
 * Tests shape file reading and the quick-load list, using a temporary folder made for each test.
 * readShapeFile returns a built-in init shape by name or the text of a file path. It reports why
 * anything else is refused: missing files, directories, FIFOs, devices and files over
 * maxShapeFileBytes. quickLoadPaths creates and lists the shapes folder, and displayName gives the
 * label shown for a path or an init name.
 */
#include "persistence/ShapeFiles.h"
#include "splines/InitShapes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// Shape files come from strangers: only regular files of a bounded size are read, and the
// quick-load list is what the shapes folder holds.
namespace
{
class ShapeFiles : public ::testing::Test
{
protected:
    ShapeFiles() { folder.createDirectory(); }
    ~ShapeFiles() override { folder.deleteRecursively(); }

    juce::File write(const juce::String& name, const juce::String& text)
    {
        const auto file = folder.getChildFile(name);
        file.replaceWithText(text);
        return file;
    }

    // createTempFile gives a unique path without creating it. The constructor makes it a
    // directory, and the destructor removes it with its contents.
    const juce::File folder = juce::File::createTempFile("ondrel-shape-files");
};
} // namespace

TEST_F(ShapeFiles, OnlyRegularFilesOfBoundedSizeAreRead)
{
    const auto shape = write("mine.quorelshape", getInitShape("pulse"));
    // One byte over the limit, so the size check must refuse it before any parsing.
    write("big.quorelshape", juce::String::repeatedString("x", static_cast<int>(maxShapeFileBytes) + 1));
    folder.getChildFile("folder.quorelshape").createDirectory();
    const auto fifo = folder.getChildFile("pipe.quorelshape");
    // A named pipe with owner read and write; opening it for reading would block with no writer.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::String path;
        juce::String text, error;
    };
    // Built-in names work with or without the init: prefix, and an empty path names no shape.
    const Case cases[] = {
        { "sine", getInitShape("sine"), "" },
        { "init:triangle", getInitShape("triangle"), "" },
        { shape.getFullPathName(), getInitShape("pulse"), "" },
        { folder.getChildFile("missing.quorelshape").getFullPathName(), "", "no such file" },
        { folder.getChildFile("folder.quorelshape").getFullPathName(), "", "not a regular file" },
        // A FIFO would block the reader for ever, a device would never end.
        { fifo.getFullPathName(), "", "not a regular file" },
        { "/dev/zero", "", "not a regular file" },
        { folder.getChildFile("big.quorelshape").getFullPathName(), "", "too large for a shape file" },
        { "", "", "no shape named" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ(shapefiles::readShapeFile(c.path, error), c.text) << c.path;
        // Where no error is expected the error must stay empty; otherwise it must contain the
        // fragment.
        EXPECT_TRUE(c.error.isEmpty() ? error.isEmpty() : error.contains(c.error)) << c.path << ": " << error;
    }

    // A relative path starts at the working folder.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    juce::String error;
    EXPECT_EQ(shapefiles::readShapeFile("mine.quorelshape", error), getInitShape("pulse"));
    // Restores the working folder, since the fixture deletes this one and later tests would
    // otherwise run inside it.
    previous.setAsCurrentWorkingDirectory();
}

TEST_F(ShapeFiles, QuickLoadOffersTheShapeFilesOfTheFolderByName)
{
    const auto shapes = folder.getChildFile("shapes");
    // Asking for a missing folder returns no paths but leaves the folder created.
    EXPECT_TRUE(shapefiles::quickLoadPaths(shapes).isEmpty());
    EXPECT_TRUE(shapes.isDirectory());
    for (const char* name : { "wobble.quorelshape", "Bass.quorelshape", ".hidden.quorelshape", "notes.txt" })
        shapes.getChildFile(name).replaceWithText(getInitShape("sine"));
    shapes.getChildFile("inner").getChildFile("deep.quorelshape").create();
    // Only top-level files with the shape extension count, so the hidden file, notes.txt and
    // inner/deep.quorelshape are left out. The result is sorted by name.
    EXPECT_EQ(shapefiles::quickLoadPaths(shapes),
              (juce::StringArray { shapes.getChildFile("Bass.quorelshape").getFullPathName(), shapes.getChildFile("wobble.quorelshape").getFullPathName() }));
    EXPECT_EQ(shapefiles::displayName(shapes.getChildFile("Bass.quorelshape").getFullPathName()), "Bass");
    EXPECT_EQ(shapefiles::displayName("init:basic envelope1"), "basic envelope1");
}
