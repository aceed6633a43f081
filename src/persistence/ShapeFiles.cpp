/*
 * Finds, names and reads spline shape files. A path that hasInitShape accepts gives a built-in
 * document without touching the disk. Any other path is read through readRegularFile under the
 * shape size limit. When that read is refused, a second stat lookup only chooses the wording of
 * the error. readShape adds spline parsing on top and reports every failure through the same error
 * string.
 */
#include "persistence/ShapeFiles.h"

#include "persistence/PropertyProxy.h"
#include "persistence/RegularFile.h"
#include "persistence/SettingsKeys.h"
#include "splines/InitShapes.h"
#include "splines/SplineShapeDocument.h"

#include <cstring>
#include <sys/stat.h>

namespace shapefiles
{
juce::File folder(const PropertyProxy& settings)
{
    return juce::File(juce::String(settings.getParentFolder())).getChildFile(settings::shapesFolderName);
}

juce::String displayName(const juce::String& path)
{
    // The marker may sit anywhere in the path, so "presets/init:sine" also shows as "sine".
    if (path.contains("init:"))
        return path.fromLastOccurrenceOf("init:", false, false);
    const auto name = path.fromLastOccurrenceOf("/", false, false);
    // "/a/b/lfo.quorelshape" shows as "lfo"; a name lacking the extension is shown whole.
    return name.endsWith(extension) ? name.dropLastCharacters(static_cast<int>(std::strlen(extension))) : name;
}

juce::StringArray quickLoadPaths(const juce::File& shapesFolder)
{
    // Its result is not checked: a folder that cannot be made just lists no files.
    shapesFolder.createDirectory();
    auto files = shapesFolder.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, false, wildcard);
    // All entries share one folder, so sorting full paths orders them by file name.
    files.sort();
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add(file.getFullPathName());
    return paths;
}

namespace
{
// Why a file was refused, for the message only: the read itself never relies on this look.
juce::String refusalReason(const juce::File& file)
{
    struct stat status {};
    if (::stat(file.getFullPathName().toRawUTF8(), &status) != 0)
        return "no such file";
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    if (status.st_size > maxShapeFileBytes)
        return "larger than " + juce::String(maxShapeFileBytes / 1024) + " KB, too large for a shape file";
    return "it cannot be read";
}
} // namespace

juce::String readShapeFile(const juce::String& path, juce::String& error)
{
    // Built-in names are matched before anything else, so they never reach the disk even when a
    // file of that name exists.
    if (hasInitShape(path))
        return getInitShape(path);
    if (path.isEmpty())
    {
        error = "no shape named";
        return {};
    }
    // An absolute path is kept as given; a relative one is joined to the process's working folder.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    const auto bytes = files::readRegularFile(file, maxShapeFileBytes);
    if (!bytes)
    {
        // The file is looked at again by name and may have changed since the read, so this only
        // words the message.
        error = refusalReason(file);
        return {};
    }
    return bytes->toString();
}

bool readShape(const juce::String& path, double* values, juce::String& error)
{
    // Cleared first because readShapeFile sets error only on failure, and leftover text would read
    // as a failure here.
    error.clear();
    const auto document = readShapeFile(path, error);
    // The spline parser runs only when the file was actually read.
    if (error.isEmpty() && !readSplineShapeDocument(document, values))
        error = "it holds no spline shape";
    return error.isEmpty();
}
} // namespace shapefiles
