/*
 * Formats the envelope knob values as display text.
 */
#include "dsp/EnvelopeTexts.h"

#include <cmath>
#include <cstdio>

std::string envelopeStageTimeText(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", 8.0 * value * value * value);
    return std::string(text) + " sec";
}

std::string envelopeCurvynessText(double curvyness)
{
    // The bent share is rounded once and the straight share is derived from it, so the two always
    // sum to 100; curvyness 0.304 gives 30% and 70%.
    const long exponential = std::lround(100.0 * curvyness);
    return std::to_string(exponential) + "% exponential " + std::to_string(100 - exponential) + "% linear";
}
