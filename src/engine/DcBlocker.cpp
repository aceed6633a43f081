/*
 * Computes the DC blocker's 10 Hz one-pole coefficient for a voice rate.
 */
#include "engine/DcBlocker.h"

#include "dsp/RationalTangent.h"

double DcBlocker::coefficientFor(double voiceRate)
{
    return dsp::rationalTangentOfFraction(10.0 / (0.5 * voiceRate));
}
