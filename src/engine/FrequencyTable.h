#pragma once

#include <array>

// Equal-tempered frequencies of the 128 MIDI notes, note 0 = 8.1757989156437 Hz.
const std::array<double, 128>& freqtab();

// A note's phase increment in cycles per sample at the given rate.
double noteIncrement(int note, double sampleRate);
