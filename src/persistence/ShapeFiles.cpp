#include "persistence/ShapeFiles.h"

#include "persistence/PropertyProxy.h"
#include "persistence/SettingsKeys.h"

#include <cstring>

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
} // namespace shapefiles
