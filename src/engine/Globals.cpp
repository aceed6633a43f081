/*
 * Start-up values of the shared engine state, held until the host supplies its own.
 */
#include "engine/Globals.h"

float g_samplerate = 44100.0f;
double g_samplerate_double = 44100.0;
int g_maxExpectedBlockSize = 4096;
double g_bpm = 120.0;
double g_ppqPosition = 0.0;
bool g_isPlaying = false;
