#pragma once

#include <juce_core/juce_core.h>

// Numbers in patch XML are written with 20 significant digits so that they read back exactly.
juce::String formatDecimal20(double value);

// Leading-digit integer parsing as the patch format expects: "12abc" reads 12, junk reads 0.
// Numbers beyond the range of int saturate.
int leadingInt(const juce::String& text);
// Exactly the double the text names, whatever the process locale; text that is not a number
// reads as 0.
double exactDouble(const juce::String& text);

int readIntAttribute(const juce::XmlElement& element, const char* name);
double readDoubleAttribute(const juce::XmlElement& element, const char* name);
