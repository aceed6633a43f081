#pragma once

#include <juce_core/juce_core.h>

class PropertyProxy;

// Spline shape files: one shape document each, kept in the "shapes" folder beside the
// settings file.
namespace shapefiles
{
inline constexpr const char* extension = ".quorelshape";
inline constexpr const char* wildcard = "*.quorelshape";
// <settings folder>/shapes; created when a shape is saved.
juce::File folder(const PropertyProxy& settings);

// What menus show for a shape path: the name after the last "init:" for a built-in shape,
// otherwise the file name without ".quorelshape".
juce::String displayName(const juce::String& path);

// The shape files offered for quick loading: every "*.quorelshape" directly in the folder
// (created when missing), hidden files left out, as full paths sorted by name.
juce::StringArray quickLoadPaths(const juce::File& shapesFolder);

// The document a shape path names: a built-in shape ("init:sine", "sine"), or the text of a
// shape file (a relative path starts at the working folder). Only a regular file of at most
// maxShapeFileBytes is read; otherwise the text is empty and error says why.
juce::String readShapeFile(const juce::String& path, juce::String& error);
// The same, read into a shape block of 1024 values; false, with error saying why, when there
// is no shape to read (the values are then left as they were).
bool readShape(const juce::String& path, double* values, juce::String& error);
} // namespace shapefiles
