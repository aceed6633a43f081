#pragma once

#include "wavetables/WaveTable.h"

// The two ways of filling a table's levels from frames × 2048 samples (frame after frame).
// Neither may run on the audio thread.

// Copies every frame into level 0 and computes levels 1-9, the frames in parallel on the
// process's FramePool. Returns when all are done. For a table that nobody reads yet.
void createWaveTable(const float* samples, WaveTable& table);

// Copies every frame into level 0 and returns at once: the table plays unfiltered (every level
// reads level 0) until bandLimitLevels has run on it. For a table that nobody reads yet.
void quickCreateWaveTable(const float* samples, WaveTable& table);

// Computes levels 1-9 of a table from its level 0, which may already be playing. Does nothing
// (and returns false) when the levels are band-limited already or another thread is at it.
bool bandLimitLevels(WaveTable& table);
