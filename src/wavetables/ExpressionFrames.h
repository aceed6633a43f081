#pragma once

#include "wavetables/OscillatorWaveTables.h"

// The source of "expression_" tables (OscillatorWaveTables::setExpressionSource): the 256
// frames the expression language computes from the text after the prefix. A text that does
// not parse, or whose work exceeds the budget, gives no frames but the message; one that
// raises while it is evaluated gives the frames computed before the error and the message as a
// notice. Off the audio thread.
GeneratedFrames buildExpressionFrames(const juce::String& expression);
