#pragma once

#include <string>
#include <vector>

// ondrel wavetable EXPRESSION -o FILE.wav: writes the 256-frame table of an expression as a
// 32-bit float mono WAV with the frame marker the wavetable loader reads. A text that does not
// parse or evaluate throws CommandFailure with the language's message and writes nothing.
int runWavetable(const std::vector<std::string>& args);
