#pragma once

#include "wavetables/OscillatorWaveTables.h"

// The source of "expression_" tables (OscillatorWaveTables::setExpressionSource): the 256
// frames the expression language computes from the text after the prefix. A text that does
// not parse, or that raises while it is evaluated, gives no frames but the language's message.
// Off the audio thread.
GeneratedFrames buildExpressionFrames(const juce::String& expression);
