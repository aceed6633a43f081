#pragma once

#include <juce_core/juce_core.h>

#include <map>

// The built-in spline shapes, by name ("sine", "saw", "initshape" ...): each a shape document
// like the ones shape files hold. A path names a built-in shape when it contains "init:"
// followed by the name, or when it is exactly the name.

// Every built-in document by name, built on first use.
const std::map<juce::String, juce::String>& initShapesMap();

bool hasInitShape(const juce::String& path);
// The built-in document a path names, or an empty text.
juce::String getInitShape(const juce::String& path);
// The built-in document for a built-in path, otherwise the whole text of the file at path
// (empty when it is missing, unreadable, no regular file or larger than maxShapeFileBytes).
juce::String loadSplineShapeFromPathToXml(const juce::String& path);
// A shape document holds at most 1024 values of some 60 characters each.
constexpr juce::int64 maxShapeFileBytes = 1 << 20;
// The names, in the map's order.
juce::StringArray getInitShapeNames();
