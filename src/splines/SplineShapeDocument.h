#pragma once

#include <juce_core/juce_core.h>

// The document of one spline shape as shape files hold it: root "Spline" with one sparse array
// element "spline" of 1024 slots.

// The document text for a shape block of 1024 values.
juce::String splineShapeDocument(const double* values);

// Replaces the 1024 values with the "spline" element (tag compared without regard to case) of
// a shape document, brought into range (ShapeBounds.h). A text that does not parse, or has no
// such element, changes nothing and gives false.
bool readSplineShapeDocument(const juce::String& text, double* values);
