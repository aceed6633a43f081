#pragma once

#include <string>

// What the envelope knobs show. A stage time is 8·v³ seconds, e.g. "1.000 sec".
std::string envelopeStageTimeText(double value);

// The curvyness as its bent and straight shares, e.g. "30% exponential 70% linear".
std::string envelopeCurvynessText(double curvyness);
