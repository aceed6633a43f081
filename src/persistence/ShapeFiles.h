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
} // namespace shapefiles
