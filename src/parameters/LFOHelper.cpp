#include "parameters/LFOHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

LFO_SyncSpeed::LFO_SyncSpeed(double num, double den, double tempo) : numerator(num), denominator(den), bpm(tempo)
{
}

LFO_SyncSpeed::LFO_SyncSpeed(const LFO_SyncSpeed& other)
    : numerator(other.numerator), denominator(other.denominator), bpm(other.bpm.load(std::memory_order_relaxed))
{
}

LFO_SyncSpeed& LFO_SyncSpeed::operator=(const LFO_SyncSpeed& other)
{
    numerator = other.numerator;
    denominator = other.denominator;
    bpm.store(other.bpm.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

bool syncSpeedCompare(const LFO_SyncSpeed& a, const LFO_SyncSpeed& b)
{
    return a.beatsPerCycle() > b.beatsPerCycle();
}

LFOHelper& LFOHelper::instance()
{
    static LFOHelper helper;
    return helper;
}

LFOHelper::LFOHelper()
{
    // Beats per cycle. 3/5 is listed twice and 3/2 equals 6/4; the duplicates are harmless
    // because the first of equal rates is always the one chosen.
    static constexpr double fractions[][2] = {
        { 1, 128 }, { 1, 64 }, { 1, 48 }, { 1, 32 }, { 1, 16 }, { 1, 12 }, { 1, 8 }, { 1, 4 }, { 1, 2 }, { 1, 1 },
        { 2, 1 }, { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 }, { 8, 1 }, { 9, 1 }, { 10, 1 }, { 11, 1 }, { 12, 1 },
        { 13, 1 }, { 14, 1 }, { 15, 1 }, { 16, 1 }, { 20, 1 }, { 24, 1 }, { 32, 1 }, { 48, 1 }, { 64, 1 },
        { 3, 256 }, { 3, 128 }, { 3, 64 }, { 3, 32 }, { 3, 16 }, { 3, 8 }, { 5, 8 }, { 3, 4 }, { 5, 4 }, { 3, 2 },
        { 3, 5 }, { 3, 1 }, { 6, 4 },
        { 1, 3 }, { 1, 5 }, { 2, 3 }, { 2, 5 }, { 3, 5 }, { 4, 3 }, { 5, 3 }, { 8, 3 }, { 8, 5 }, { 16, 3 },
        { 32, 3 }, { 64, 3 }, { 128, 3 },
    };
    static_assert(std::size(fractions) == numSyncSpeeds);

    syncSpeeds.reserve(numSyncSpeeds);
    for (const auto& fraction : fractions)
        syncSpeeds.emplace_back(fraction[0], fraction[1]);
    // Stable, so that equal fractions keep the order above and the texts never change.
    std::stable_sort(syncSpeeds.begin(), syncSpeeds.end(), syncSpeedCompare);
}

double LFOHelper::freeRateInHz(double value)
{
    const double v = std::clamp(value, 0.0, 1.0);
    return v * v * v * 99.95 + 0.05;
}

const LFO_SyncSpeed& LFOHelper::syncSpeedForRate(double hz) const
{
    for (const LFO_SyncSpeed& speed : syncSpeeds)
        if (speed.rateInHz() >= hz)
            return speed;
    return syncSpeeds.back();
}

double LFOHelper::rateInHz(double value, bool freeRate) const
{
    const double hz = freeRateInHz(value);
    return freeRate ? hz : syncSpeedForRate(hz).rateInHz();
}

std::string LFOHelper::toString(double value, bool inHz) const
{
    char text[16];
    if (inHz)
    {
        std::snprintf(text, sizeof(text), "%.2f hz", freeRateInHz(value));
        return text;
    }
    const LFO_SyncSpeed& speed = syncSpeedForValue(value);
    std::snprintf(text, sizeof(text), "%d/%d", static_cast<int>(speed.numerator), static_cast<int>(speed.denominator));
    return std::string(text) + " bpm";
}

void LFOHelper::setTempo(double bpm)
{
    if (!std::isfinite(bpm) || bpm <= 0.0)
        return;
    for (LFO_SyncSpeed& speed : syncSpeeds)
        speed.bpm.store(bpm, std::memory_order_relaxed);
}
