#pragma once

#include "splines/SplinePointData.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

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

// The document the spline editor would save for these points (normalised, y = 0 at the top):
// the points go into an array, the chain reads them and writes them back, which adds the
// junction values, the stored defaults and the end markers exactly as any edited shape has
// them. At most 16 points are used.
juce::String shapeDocumentForPoints(const std::vector<SplinePointValues>& points);
