#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Arrays of doubles in patch and shape documents: one child element per non-zero slot, tagged
// "data_" + index, carrying the value in an attribute "value" with 20 significant digits so
// that it reads back exactly.

// Appends to parent an element childName holding values[0..n). Slots equal to 0 and slots
// listed in excluded are left out. Does nothing without parent or values.
void sparseSaveFromDoubleArrayToXmlElement(juce::XmlElement* parent, int n, const double* values, const juce::String& childName,
                                           const std::vector<int>& excluded = {});

// Sets values[0..n) to 0, then fills the slots the element's children name. The index is the
// number after the last "_" of a child's tag; children without one, or naming a slot outside
// the array, are ignored; a child without "value" reads as 0.
void sparseSaveToDoubleArrayFromXmlElement(const juce::XmlElement* element, double* values, int n);
