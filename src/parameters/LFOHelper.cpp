/*
 * Maps an LFO rate value to hertz and to the editor's text. It uses the one compile-time table
 * that instance() returns, and tempo-locked rates pick an entry through syncSpeedForRate.
 */
#include "parameters/LFOHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr LFOHelper table;
} // namespace

const LFOHelper& LFOHelper::instance()
{
    return table;
}

double LFOHelper::freeRateInHz(double value)
{
    const double v = std::clamp(value, 0.0, 1.0);
    // Cubic curve after clamping: 0.5 gives 0.125 · 99.95 + 0.05 = 12.54375 Hz.
    return v * v * v * 99.95 + 0.05;
}

const LFO_SyncSpeed& LFOHelper::syncSpeedForRate(double hz, double bpm) const
{
    // The table runs from slowest to fastest, so the first hit is the slowest entry that reaches
    // hz.
    for (const LFO_SyncSpeed& speed : syncSpeeds)
        if (speed.rateInHz(bpm) >= hz)
            return speed;
    return syncSpeeds.back();
}

double LFOHelper::rateInHz(double value, bool freeRate, double bpm) const
{
    const double hz = freeRateInHz(value);
    return freeRate ? hz : syncSpeedForRate(hz, bpm).rateInHz(bpm);
}

std::string LFOHelper::toString(double value, bool inHz, double bpm) const
{
    char text[16];
    if (inHz)
    {
        std::snprintf(text, sizeof(text), "%.2f hz", freeRateInHz(value));
        return text;
    }
    const LFO_SyncSpeed& speed = syncSpeedForValue(value, bpm);
    std::snprintf(text, sizeof(text), "%d/%d", static_cast<int>(speed.numerator), static_cast<int>(speed.denominator));
    return std::string(text) + " bpm";
}
