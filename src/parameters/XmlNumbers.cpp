#include "parameters/XmlNumbers.h"

#include <cstdio>

juce::String formatDecimal20(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.20g", value);
    return text;
}

int readIntAttribute(const juce::XmlElement& element, const char* name)
{
    return element.getStringAttribute(name).getIntValue();
}

double readDoubleAttribute(const juce::XmlElement& element, const char* name)
{
    return element.getStringAttribute(name).getDoubleValue();
}
