/*
 * Assigns fixed defaults to the engine globals and sets the LFO helper's tempo to the same 120
 * bpm.
 */
#include "support/FreshEngineGlobals.h"

#include "engine/Globals.h"
#include "parameters/LFOHelper.h"

void resetEngineGlobals()
{
    g_samplerate = 44100.0f;
    g_samplerate_double = 44100.0;
    g_maxExpectedBlockSize = 4096;
    g_bpm = 120.0;
    g_ppqPosition = 0.0;
    g_isPlaying = false;
    LFOHelper::instance().setTempo(120.0);
}
