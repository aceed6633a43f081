#pragma once

#include "dsp/DcRemoval.h"

// Removes the DC offset a voice can build up (asymmetric waves, filter drive): subtracts a
// 10 Hz one-pole low-pass of the signal from itself (dsp/DcRemoval.h), one per channel.
struct DcBlocker
{
    double lowPassed = 0.0;

    static double coefficientFor(double voiceRate);

    // The channel's work for dsp::removeDcFromBlocks.
    dsp::DcRemovalJob job(float* samples, double coefficient) { return { samples, &lowPassed, coefficient }; }

    void reset() { lowPassed = 0.0; }
};
