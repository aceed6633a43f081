#pragma once

#include <juce_core/juce_core.h>

// Numbers in patch XML are written with 20 significant digits so that they read back exactly.
juce::String formatDecimal20(double value);

// Leading-digit integer parsing as the patch format expects: "12abc" reads 12, junk reads 0.
int readIntAttribute(const juce::XmlElement& element, const char* name);
double readDoubleAttribute(const juce::XmlElement& element, const char* name);
