#include "persistence/ShapeFiles.h"

#include "persistence/PropertyProxy.h"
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
    if (path.contains("init:"))
        return path.fromLastOccurrenceOf("init:", false, false);
    const auto name = path.fromLastOccurrenceOf("/", false, false);
    return name.endsWith(extension) ? name.dropLastCharacters(static_cast<int>(std::strlen(extension))) : name;
}

juce::StringArray quickLoadPaths(const juce::File& shapesFolder)
{
    shapesFolder.createDirectory();
    auto files = shapesFolder.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, false, wildcard);
    files.sort();
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add(file.getFullPathName());
    return paths;
}

juce::String readShapeFile(const juce::String& path, juce::String& error)
{
    if (hasInitShape(path))
        return getInitShape(path);
    if (path.isEmpty())
    {
        error = "no shape named";
        return {};
    }
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    struct stat status {};
    // A device or a FIFO passes JUCE's existence test and could be read forever.
    if (::stat(file.getFullPathName().toRawUTF8(), &status) != 0)
    {
        error = "no such file";
        return {};
    }
    if (!S_ISREG(status.st_mode))
    {
        error = "not a regular file";
        return {};
    }
    const juce::String tooLarge = "larger than " + juce::String(maxFileBytes / 1024) + " KB, too large for a shape file";
    if (status.st_size > maxFileBytes)
    {
        error = tooLarge;
        return {};
    }
    juce::FileInputStream stream(file);
    if (stream.failedToOpen())
    {
        error = stream.getStatus().getErrorMessage();
        return {};
    }
    // The file may have grown since it was measured: reading stops just past the limit.
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock(bytes, static_cast<ssize_t>(maxFileBytes + 1));
    if (static_cast<juce::int64>(bytes.getSize()) > maxFileBytes)
    {
        error = tooLarge;
        return {};
    }
    return bytes.toString();
}

bool readShape(const juce::String& path, double* values, juce::String& error)
{
    error.clear();
    const auto document = readShapeFile(path, error);
    if (error.isEmpty() && !readSplineShapeDocument(document, values))
        error = "it holds no spline shape";
    return error.isEmpty();
}
} // namespace shapefiles
