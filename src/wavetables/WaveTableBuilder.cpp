/*
 * Fills a table's levels. quickCreateWaveTable copies each 2048-sample frame into level 0.
 * bandLimitLevels, once it wins the table's claim, derives the other levels of every frame in
 * parallel and publishes them, and createWaveTable runs the two in that order.
 */
#include "wavetables/WaveTableBuilder.h"

#include "wavetables/EnvelopeLowPass.h"
#include "wavetables/FramePool.h"

#include <algorithm>

void quickCreateWaveTable(const float* samples, WaveTable& table)
{
    for (int frame = 0; frame < table.getFrames(); ++frame)
    {
        const float* source = samples + static_cast<size_t>(frame) * WaveTable::frameLength;
        std::copy(source, source + WaveTable::frameLength, table.writableLevel(frame, 0));
    }
}

bool bandLimitLevels(WaveTable& table)
{
    if (! table.claimBandLimiting())
        return false;
    FramePool::shared().parallelFor(table.getFrames(),
                                    [&table](int frame) { bandLimitFrameLevels(table.writableLevel(frame, 0)); });
    table.finishBandLimiting(true);
    return true;
}

void createWaveTable(const float* samples, WaveTable& table)
{
    quickCreateWaveTable(samples, table);
    bandLimitLevels(table);
}
