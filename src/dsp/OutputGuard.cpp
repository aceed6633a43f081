/*
 * Walks the n samples once, zeroing each NaN or infinity in place and counting them.
 */
#include "dsp/OutputGuard.h"

#include <cmath>

int dsp::silenceNonFinite(float* samples, int n)
{
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite(samples[i]))
        {
            samples[i] = 0.0f;
            ++count;
        }
    }
    return count;
}
